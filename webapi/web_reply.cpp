/*
 * Takes apart the API's semicolon-separated replies. CheckApiReply checks the prefix, cuts out the
 * code and leaves the rest to SplitItems, while ParseRandomValue cuts its value by position alone.
 */
#include "webapi/web_reply.h"

#include "foundation/string_helpers.h"

namespace webreply {
namespace {
constexpr const char kPrefix[] = "APIResult;";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
}  // namespace

ZTWebItems SplitItems(const std::string& text) {
  ZTWebItems items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    items.push_back(Utf8ToWide(text.substr(start, end - start)));
    // After a final ";" start equals the size and the loop ends, so no empty item is added.
    start = end + 1;
  }
  return items;
}

bool CheckApiReply(const std::string& body, ZTWebItems& items) {
  items.clear();
  // A body shorter than the prefix compares unequal and is refused here.
  if (body.compare(0, kPrefixLength, kPrefix) != 0) return false;
  size_t codeEnd = body.find(';', kPrefixLength);
  if (codeEnd == std::string::npos) return false;
  const std::string code = body.substr(kPrefixLength, codeEnd - kPrefixLength);
  items = SplitItems(body.substr(codeEnd + 1));
  return code == "00";
}

bool ParseRandomValue(const std::string& body, std::string& value) {
  value.clear();
  if (body.compare(0, kPrefixLength, kPrefix) != 0 || body.size() < kPrefixLength + 2) return false;
  value = body.substr(kPrefixLength, body.size() - kPrefixLength - 1);
  return true;
}

}  // namespace webreply
