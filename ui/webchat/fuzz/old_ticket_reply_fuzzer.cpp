// The web API's earlier-ticket reply as the old-ticket window reads it: any text gives two lists
// (maybe empty) and no crash; a text that is no JSON object gives none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "ui/webchat/CZTOldTicketDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<CZTOldTicketDlg::Ticket> contact;
  std::vector<CZTOldTicketDlg::Ticket> company;
  if (!CZTOldTicketDlg::ParseReply(text, contact, company) && (!contact.empty() || !company.empty())) std::abort();
  for (const auto* list : {&contact, &company}) {
    for (const CZTOldTicketDlg::Ticket& t : *list) CZTOldTicketDlg::StatusColor(t.status);
  }
  return 0;
}
