/*
 * Turns calls made by the page into calls on the owner. The constructor ties each page function
 * name to a static handler, which finds the owner from the control, has HasArguments check the
 * count and then passes the texts on in their order. Without an owner a call is dropped before the
 * check, so nothing is logged.
 */
#include "ui/webchat/CZTWebUI.h"

#include "foundation/CZTLog.h"

CZTWebUI::CZTWebUI(CZTWebUIDlgCallback* owner, DuiLib::CPaintManagerUI* manager)
    : CCEFControlUI(manager), m_owner(owner) {
  RegisterPageFunction(L"JS_OpenUrl", &CZTWebUI::OnJsOpenUrl);
  RegisterPageFunction(L"CB_Close", &CZTWebUI::OnCbClose);
  RegisterPageFunction(L"CB_BindCompany", &CZTWebUI::OnCbBindCompany);
  RegisterPageFunction(L"CB_ChangeContactPhoneNumber", &CZTWebUI::OnCbChangeContactPhoneNumber);
  RegisterPageFunction(L"CB_ClickSubmit", &CZTWebUI::OnCbClickSubmit);
  RegisterPageFunction(L"CB_OpenTicket", &CZTWebUI::OnCbOpenTicket);
  RegisterPageFunction(L"CB_TicketInfo", &CZTWebUI::OnCbTicketInfo);
}

// The base class takes the state first, so the owner is told after the control has handled it.
void CZTWebUI::SetLoadState(int state) {
  CCEFControlUI::SetLoadState(state);
  if (m_owner) m_owner->OnLoadState(state);
}

// Too many arguments are logged but accepted, too few are logged and refused. JS_OpenUrl with two
// texts still opens the first; CB_TicketInfo with one is ignored. The handlers index arguments
// only after this returned true, so needed must cover the highest index they read.
bool CZTWebUI::HasArguments(const wchar_t* call, const std::vector<std::wstring>& arguments, size_t needed) {
  const std::wstring counts = std::wstring(L"the page call ") + call + L" came with " +
                              std::to_wstring(arguments.size()) + L" arguments of " + std::to_wstring(needed);
  if (arguments.size() > needed) WriteLog(counts + L"; the others are left out", L"ui");
  if (arguments.size() >= needed) return true;
  WriteLog(counts + L"; ignored", L"ui");
  return false;
}

void CZTWebUI::OnJsOpenUrl(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  if (owner && HasArguments(L"JS_OpenUrl", arguments, 1)) owner->OnOpenUrl(arguments[0]);
}

void CZTWebUI::OnCbClose(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  // With 0 needed the check cannot fail; it only logs surplus arguments.
  if (owner && HasArguments(L"CB_Close", arguments, 0)) owner->OnCloseRequest();
}

void CZTWebUI::OnCbBindCompany(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  if (owner && HasArguments(L"CB_BindCompany", arguments, 0)) owner->OnBindCompany();
}

void CZTWebUI::OnCbChangeContactPhoneNumber(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  // The page has to send all three, since a shorter list is refused as a whole and not filled up
  // with empty texts.
  if (owner && HasArguments(L"CB_ChangeContactPhoneNumber", arguments, 3)) {
    owner->OnChangeContactPhoneNumber(arguments[0], arguments[1], arguments[2]);
  }
}

void CZTWebUI::OnCbClickSubmit(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  if (owner && HasArguments(L"CB_ClickSubmit", arguments, 3)) owner->OnClickSubmit(arguments[0], arguments[1], arguments[2]);
}

void CZTWebUI::OnCbOpenTicket(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  if (owner && HasArguments(L"CB_OpenTicket", arguments, 1)) owner->OnOpenTicket(arguments[0]);
}

void CZTWebUI::OnCbTicketInfo(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  CZTWebUIDlgCallback* owner = OwnerOf(control);
  if (owner && HasArguments(L"CB_TicketInfo", arguments, 2)) owner->OnTicketInfo(arguments[0], arguments[1]);
}
