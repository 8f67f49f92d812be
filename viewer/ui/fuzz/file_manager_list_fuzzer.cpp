// The remote file manager reads the customer's "list" value (name, ">", size, "|" per entry) into
// rows; whatever the text, every row it gives is a piece of the text and nothing is read twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/ui/CZTNoVNCTransFileDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring list;
  for (size_t i = 0; i + 1 < size; i += 2) list.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  size_t total = 0;
  for (const auto& entry : CZTNoVNCTransFileDlg::parseList(list)) {
    total += entry.name.size() + entry.size.size() + 2;
    if (entry.size.empty() || entry.size.find(L'|') != std::wstring::npos) __builtin_trap();
  }
  if (total > list.size()) __builtin_trap();
  return 0;
}
