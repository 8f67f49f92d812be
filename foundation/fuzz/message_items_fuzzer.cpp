// Peer messages arrive as UTF-16LE bytes; parse them as the protocol code does and check that the
// data pointer stays inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "foundation/CZTChatFont.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = utf::WideFromUtf16Le(data, size & ~size_t(1), utf::Surrogates::kKeep);
  std::map<std::wstring, std::wstring> items;
  const wchar_t* tail = nullptr;
  ParseMessageItems(text, L'\0', items, tail);
  if (tail && (tail < text.c_str() || tail > text.c_str() + text.size())) std::abort();

  CZTChatFont font;
  font.FromMap(items);
  font.FromShortText(text);
  (void)font.ToCss();
  return 0;
}
