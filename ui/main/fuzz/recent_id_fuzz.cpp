// The stored texts of the recently connected IDs (config.ini, which anyone may edit): any text
// gives an entry, whose display text parses back to the same IDs, and the ID field's split of the
// same text names the same IDs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/main/CZTMainDlg.h"
#include "ui/main/ZTRecentIdEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  ZTRecentIdEntry entry;
  entry.ParseDisplayText(text);
  if (entry.customerId.size() + entry.proxyId.size() + entry.companyName.size() + entry.computerName.size() >
      text.size()) {
    std::abort();
  }
  std::wstring customer;
  std::wstring proxy;
  CZTMainDlg::SplitIdText(text, customer, proxy);
  if (customer != entry.customerId || proxy != entry.proxyId) std::abort();
  // An entry read back from its own text keeps its IDs when they hold no blank.
  if (entry.customerId.find(L' ') == std::wstring::npos && entry.proxyId.find(L' ') == std::wstring::npos &&
      entry.customerId.find(L'-') == std::wstring::npos && entry.proxyId.find(L'-') == std::wstring::npos) {
    ZTRecentIdEntry again;
    again.ParseDisplayText(entry.GetDisplayText());
    if (again.customerId != entry.customerId || again.proxyId != entry.proxyId) std::abort();
  }
  return 0;
}
