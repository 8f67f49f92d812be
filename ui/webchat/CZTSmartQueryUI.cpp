/*
 * Registers one function for the page to call and passes its first argument on to the owner, which
 * also gets each load state after the base class has taken it.
 */
#include "ui/webchat/CZTSmartQueryUI.h"

#include "ui/webchat/CZTWebUI.h"

CZTSmartQueryUI::CZTSmartQueryUI(CZTSmartQueryUICallback* owner, DuiLib::CPaintManagerUI* manager)
    : CCEFControlUI(manager), m_owner(owner) {
  RegisterPageFunction(L"JS_SmartQuery", &CZTSmartQueryUI::OnJsSmartQuery);
}

void CZTSmartQueryUI::SetLoadState(int state) {
  CCEFControlUI::SetLoadState(state);
  if (m_owner) m_owner->OnLoadState(state);
}

void CZTSmartQueryUI::OnJsSmartQuery(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
  // The handler is static, so it reaches its object through the control passed in.
  CZTSmartQueryUICallback* owner = static_cast<CZTSmartQueryUI*>(control)->m_owner;
  if (owner && CZTWebUI::HasArguments(L"JS_SmartQuery", arguments, 1)) owner->OnSmartQuery(arguments[0]);
}
