// Feeds arbitrary bytes to the HTTP reply parser (whole and in pieces) and the reply body to
// the "APIResult;" splitter, the random-value reader, the CRM reply unescaping and the masking
// of a CRM reply's contact data for the log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/string_helpers.h"
#include "webapi/CZTInteractToCRM.h"
#include "webapi/ZTHttpReplyParser.h"
#include "webapi/web_log.h"
#include "webapi/web_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ZTHttpReplyParser whole(4096);
  whole.Feed(bytes.data(), bytes.size());
  whole.Finish();

  // The first byte picks a piece length, so that feeds split at every kind of place.
  const size_t step = size > 0 ? (data[0] % 7) + 1 : 1;
  ZTHttpReplyParser pieces(4096);
  for (size_t i = 0; i < bytes.size(); i += step) pieces.Feed(bytes.data() + i, std::min(step, bytes.size() - i));
  pieces.Finish();
  if (whole.state() == ZTHttpReplyParser::kDone && pieces.state() == ZTHttpReplyParser::kDone &&
      whole.body() != pieces.body()) {
    __builtin_trap();  // the split must not change what is read
  }

  ZTWebItems items;
  webreply::CheckApiReply(bytes, items);
  if (whole.state() == ZTHttpReplyParser::kDone) webreply::CheckApiReply(whole.body(), items);
  std::string value;
  webreply::ParseRandomValue(bytes, value);
  const std::string unescaped = CZTInteractToCRM::UnescapeUnicode(bytes);
  if (unescaped.size() > bytes.size() * 2) __builtin_trap();  // six bytes give at most four
  const std::wstring text = Utf8ToWide(unescaped);
  const std::wstring masked = MaskContactData(text);
  // A value gives way to at most four characters of mask.
  if (masked.size() > text.size() + 4 * (text.size() + 1)) __builtin_trap();
  return 0;
}
