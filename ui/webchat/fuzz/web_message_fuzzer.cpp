// A web visitor's message as the web chat panel takes it apart (UTF-16 text), with a few markers
// that have pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/webchat/ZTWebMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  const ZTWebMessage message = ParseWebMessage(text, [](const std::wstring& marker) {
    if (marker == L"[a]" || marker == L"[]" || marker.size() == 4) return ZTEmotionPicture{marker, L"C:\\e.gif"};
    return ZTEmotionPicture{};
  });
  int last = -1;
  for (const auto& emotion : message.emotions) {
    // Each emotion stands where a blank of the text is, in order.
    if (emotion.position <= last) std::abort();
    last = emotion.position;
    const size_t at = static_cast<size_t>(emotion.position) - (&emotion - message.emotions.data());
    if (at >= message.text.size() || message.text[at] != L' ') std::abort();
  }
  for (wchar_t c : message.name) {
    if (c == L'\\' || c == L'/' || c == L':') std::abort();
  }
  return 0;
}
