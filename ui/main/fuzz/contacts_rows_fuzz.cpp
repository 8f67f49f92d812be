// The contacts' rows of the web API (server text): any line is read as a group row and as a
// customer row without a crash; a row that reads has the pieces the format names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/string_helpers.h"
#include "ui/main/CZTUserListUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = AnsiToWide(std::string(reinterpret_cast<const char*>(data), size));
  size_t colons = 0;
  for (wchar_t c : text) colons += c == L':';
  std::wstring id;
  std::wstring name;
  int kind = -1;
  if (CZTUserListUI::ReadGroupRow(text, id, name, kind)) {
    // A separator at the very end makes no piece.
    if (colons < 2 || colons > 3 || kind < 0 || kind > 2 || id.size() > text.size()) std::abort();
  }
  ZTCustomerInfo customer;
  if (CZTUserListUI::ReadCustomerRow(text, customer) && colons < 13) std::abort();
  if (!customer.customerId.empty() && colons < 13) std::abort();
  return 0;
}
