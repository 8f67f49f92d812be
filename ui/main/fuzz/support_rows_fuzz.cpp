// The web API's agent rows and a colleague's IM status text: any reply gives records with a
// login name and an agent key, never more records than rows, and any status text is read or
// ignored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "ui/main/CZTSupportListUI.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The skipped rows' log lines would only pile up.
  CZTLog::GetInstance().Start(L"C:\\log", false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  std::vector<std::wstring> rows;
  SplitString(text, L"\n", rows);
  const std::wstring status = rows.back();
  rows.pop_back();

  CZTSupportListUI list(nullptr, nullptr, nullptr);
  list.LoadSupportList(rows);
  if (list.Count() > rows.size()) std::abort();
  for (const ZTSupportInfo* agent : list.Records()) {
    if (agent->loginName.empty() || agent->peerId.size() < 9 || agent->peerId[0] != L'f') std::abort();
    if (list.FindByKey(agent->peerId) != agent) std::abort();
  }
  if (!list.Records().empty()) {
    const ZTSupportInfo* first = list.Records().front();
    list.UpdateIMState(first->loginName, 1, true, L"", L"", status);
    list.UpdateSupportState(first->peerId, static_cast<int>(size % 16), size % 2 == 0, status, status, L"");
    list.SetSupportServing(first->peerId, status, true);
    list.SetSupportServing(first->peerId, status, false);
  }
  return 0;
}
