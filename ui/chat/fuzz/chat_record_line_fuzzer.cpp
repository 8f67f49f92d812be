// A stored chat line (any text, attachment, font and client id a record file holds) rendered for
// the record page: whatever it holds, the page gets no markup of its own from it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "ui/chat/CZTChatRecordUI.h"

namespace {

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Fields separated by NUL: text, attachment, font, client id; the first byte is the type.
  ZTChatRecordRow row;
  row.type = data[0] % 7;
  row.time = 46383.5 + data[1];
  std::wstring fields[4];
  size_t field = 0;
  for (size_t i = 2; i < size && field < 4; ++i) {
    if (data[i] == 0) {
      ++field;
      continue;
    }
    fields[field] += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x4E00 + data[i]);
  }
  row.text = fields[0];
  row.attachment = fields[1];
  row.font = fields[2];
  row.clientId = fields[3];
  CZTChatRecordUI viewer;
  viewer.SetSource(nullptr, L"agent1", L"123456789", L"me", fields[0]);
  const std::wstring html = Lower(viewer.RenderLine(row, L""));
  if (html.find(L"<script") != std::wstring::npos || html.find(L"<iframe") != std::wstring::npos) std::abort();
  return 0;
}
