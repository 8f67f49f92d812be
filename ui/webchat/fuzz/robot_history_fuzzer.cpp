// A robot chat's history entry as the IM service sends it (content HTML, then a time text after
// a NUL): its links and pictures always lie inside the text it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/webchat/ZTRobotHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  ParseRobotTime(nul == std::string::npos ? std::string() : input.substr(nul + 1));
  const ZTRobotContent content = ParseRobotContent(input.substr(0, nul));
  const int length = static_cast<int>(content.text.size());
  for (const auto& link : content.links) {
    if (link.start < 2 || link.start > link.end || link.end > length) std::abort();
  }
  int last = 0;
  for (const auto& picture : content.pictures) {
    if (picture.position < 1 || picture.position < last || picture.position > length) std::abort();
    if (content.text[static_cast<size_t>(picture.position) - 1] != L' ') std::abort();
    if (picture.src.find(L'/') == std::wstring::npos) std::abort();
    last = picture.position;
    for (wchar_t c : picture.name) {
      if (c == L'\\' || c == L'/' || c == L':') std::abort();
    }
  }
  return 0;
}
