/*
 * Asks for a CRM user name and password and hands the owner the name with a digest of the
 * password. Save accepts the input only when both fields are filled; cancelling closes the dialog
 * without a report. In either case the closing callback comes from OnFinalMessage, after the base
 * class has finished.
 */
#include "ui/webchat/CZTCrmVerificationDlg.h"

#include "foundation/CZTLanguage.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

CZTCrmVerificationDlg::CZTCrmVerificationDlg(CZTCrmVerificationDlgCallBack* owner)
    : CZTWindowImplBase(false), m_owner(owner) {}

// A control absent from the skin counts as an empty field and leads to the same message. The user
// name is checked first, so with both fields empty only its message appears, and the dialog stays
// open.
void CZTCrmVerificationDlg::Save() {
  CControlUI* userEdit = FindControl(L"edit_username");
  CControlUI* passwordEdit = FindControl(L"edit_password");
  const std::wstring user = userEdit ? std::wstring(userEdit->GetText()) : std::wstring();
  CZTLanguage& language = CZTLanguage::GetInstance();
  if (user.empty()) {
    ShowMessageBox(language.GetText(kSection, L"crm_username_null", L"用户名不能为空"), m_hWnd, nullptr, 0);
    return;
  }
  const std::wstring password = passwordEdit ? std::wstring(passwordEdit->GetText()) : std::wstring();
  if (password.empty()) {
    ShowMessageBox(language.GetText(kSection, L"crm_password_null", L"密码不能为空"), m_hWnd, nullptr, 0);
    return;
  }
  // The digest is taken over the ANSI bytes of the password, not its UTF-16 text; whatever
  // compares digests must use the same bytes.
  const std::wstring digest = AnsiToWide(Md5Hex(WideToAnsi(password)));
  if (m_owner) m_owner->OnCrmAccountEntered(user, digest);
  Close(1);
}

void CZTCrmVerificationDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btn_save") Save();
  if (name == L"btn_cancel") Close(1);
}

void CZTCrmVerificationDlg::OnFinalMessage(HWND hWnd) {
  // Copied beforehand because the owner may delete this object during the callback, after which no
  // member may be read.
  CZTCrmVerificationDlgCallBack* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnCrmVerificationDlgClosed();
}
