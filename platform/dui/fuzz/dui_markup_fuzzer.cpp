// The inline markup of texts, which carries what peers and servers wrote.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dui/UIMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  DuiLib::ParsedText parsed = DuiLib::ParseTextMarkup(text);
  for (const auto& run : parsed.runs) {
    if (run.link >= static_cast<int>(parsed.links.size())) __builtin_trap();
  }
  return 0;
}
