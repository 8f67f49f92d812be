/*
 * Routes two script calls and the load state of the embedded page to the owner. The constructor
 * registers the script names; each static handler casts the control back to this class to reach
 * its owner. A null owner drops the event.
 */
#include "ui/main/CZTDispatchUI.h"

CZTDispatchUI::CZTDispatchUI(CZTDispatchUICallback* owner, DuiLib::CPaintManagerUI* manager)
    : CCEFControlUI(manager), m_owner(owner) {
  RegisterPageFunction(L"JS_SearchCompany", &CZTDispatchUI::OnJsSearchCompany);
  RegisterPageFunction(L"JS_CommitDataCloseDlg", &CZTDispatchUI::OnJsCommit);
}

void CZTDispatchUI::SetLoadState(int state) {
  CCEFControlUI::SetLoadState(state);
  if (m_owner) m_owner->OnPageLoadState(state);
}

void CZTDispatchUI::OnJsSearchCompany(CCEFControlUI* control, const std::vector<std::wstring>&) {
  CZTDispatchUICallback* owner = static_cast<CZTDispatchUI*>(control)->m_owner;
  if (owner) owner->OnPageSearchCompany();
}

void CZTDispatchUI::OnJsCommit(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTDispatchUICallback* owner = static_cast<CZTDispatchUI*>(control)->m_owner;
  // A commit without its text is no commit.
  if (owner && !arguments.empty()) owner->OnPageCommit(arguments[0]);
}
