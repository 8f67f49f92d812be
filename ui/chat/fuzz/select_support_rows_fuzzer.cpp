// The web API's rows of parent companies and of their agents (any bytes from the server): every
// row is parsed or refused, and a parsed agent's peer id is always "f" and digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/chat/CZTSelectSupportDlg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring row;
  for (size_t i = 0; i < size; ++i) row += static_cast<wchar_t>(data[i]);
  std::wstring id, name;
  if (CZTSelectSupportDlg::ParseParentCompanyRow(row, id, name) && id.empty()) std::abort();
  ZTSupportInfo agent;
  if (CZTSelectSupportDlg::ParseParentAgentRow(row, agent)) {
    if (agent.peerId.size() < 9 || agent.peerId[0] != L'f' || agent.state != ZTSupportInfo::kOnline) std::abort();
    for (size_t i = 1; i < agent.peerId.size(); ++i) {
      if ((agent.peerId[i] < L'0' || agent.peerId[i] > L'9') && !(i == 1 && agent.peerId[i] == L'-')) std::abort();
    }
  }
  return 0;
}
