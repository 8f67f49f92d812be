// The main window hands the colleague selection its agents of the own company, in list order.
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "ui/main/CZTSupportListUI.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

// Builds one agent record of 14 fields, each Base64-encoded on its own and joined with colons.
// Base64 text has no colon, so the separators stay unambiguous whatever a field holds. Position
// gives a field its meaning, so empty ones must keep their place.
std::wstring AgentRow(const std::wstring& uid, const std::wstring& online, const std::wstring& login) {
  const std::vector<std::wstring> fields = {uid, L"", L"W" + uid, online, L"N" + uid, L"", L"", login,
                                            L"", L"0", L"0",  L"0",    L"",          L""};
  std::wstring row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? L":" : L"") + WStrToBase64(fields[i]);
  return row;
}

class ColleaguesTest : public MainWindowTest {};

TEST_F(ColleaguesTest, TheOwnAgentsAreTheAgentListsRecords) {
  Open();
  // The agents are read through the interface, while the page and the reply are driven on the
  // window itself.
  CZTMainWindowInterface* window = m_window.get();
  m_window->ShowPage(CZTMainDlg::kPageSupport);
  ZTWebResult result;
  result.ok = true;
  result.items = {AgentRow(L"11", L"1", L"ann"), AgentRow(L"12", L"0", L"bob")};
  m_window->OnGetSupportList(result);
  const std::vector<ZTSupportInfo*>* agents = window->GetOwnAgents();
  ASSERT_NE(agents, nullptr);
  // Compares addresses, not contents: the caller must get the list's own vector, so a copy with
  // equal records would fail.
  ASSERT_EQ(agents, &m_window->GetSupportListUI()->Records());
  // Both rows count, including bob's with online value 0.
  ASSERT_EQ(agents->size(), 2u);
}

}  // namespace
}  // namespace main_test
