/*
 * Asks for one file name and passes it to the callback once it is acceptable. The OK button and
 * the Return key both go through Submit, which either shows a notice and keeps the window open or
 * reports the name and closes. Cancel and Escape close without telling the callback.
 */
#include "viewer/ui/CZTInputFileNameDlg.h"

#include "ui/shell/CZTMessageBoxDlg.h"

using namespace DuiLib;

CZTInputFileNameDlg::CZTInputFileNameDlg(CZTInputFileNameDlgCallback* callback)
    : CZTWindowImplBase(true), m_callback(callback) {}

CZTInputFileNameDlg::~CZTInputFileNameDlg() = default;

bool CZTInputFileNameDlg::isAcceptableName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    // Control characters are refused as well as separators and the colon.
    if (c == L'/' || c == L'\\' || c == L':' || c < 0x20) return false;
  }
  return true;
}

void CZTInputFileNameDlg::Submit() {
  CControlUI* edit = FindControl(L"edit_name");
  // A missing edit field gives an empty name, which the check below refuses.
  const std::wstring name = edit ? std::wstring(edit->GetText()) : std::wstring();
  if (!isAcceptableName(name)) {
    auto* notice = new CZTMessageBoxDlg(true, nullptr, kRefusedNameText, false, 0, 0, nullptr);
    notice->CreateWithStyle(m_hWnd, L"");
    notice->CenterWindow();
    notice->ShowWindow();
    if (edit) edit->SetFocus();
    return;
  }
  // The callback runs before Close, because the window deletes itself once closed.
  if (m_callback) m_callback->onFileNameEntered(name);
  Close(1);
}

void CZTInputFileNameDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"bt_ok") Submit();
  if (name == L"bt_cancel") Close(2);
}

LRESULT CZTInputFileNameDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN) {
    Submit();
    return TRUE;
  }
  if (wParam == VK_ESCAPE) {
    Close(2);
    return TRUE;
  }
  return FALSE;
}
