/*
 * Asks for a line of text and hands it to the owner. The constructor only stores the strings, and
 * OnInitWindow puts them into the controls once these exist. The OK button and the Enter key both
 * lead to Submit, while cancel closes without reporting a text.
 */
#include "ui/shell/CZTSingleInputDlg.h"

using namespace DuiLib;

CZTSingleInputDlg::CZTSingleInputDlg(const std::wstring& title, const std::wstring& prompt,
                                     const std::wstring& initialText, bool deleteSelf,
                                     CZTSingleInputDlgCallback* owner)
    : CZTWindowImplBase(deleteSelf), m_owner(owner), m_title(title), m_prompt(prompt), m_initialText(initialText) {}

CZTSingleInputDlg::~CZTSingleInputDlg() = default;

void CZTSingleInputDlg::OnInitWindow() {
  if (CControlUI* title = FindControl(L"label_title")) title->SetText(m_title.c_str());
  if (CControlUI* prompt = FindControl(L"label_prompt")) prompt->SetText(m_prompt.c_str());
  if (CControlUI* input = FindControl(L"edit_input")) input->SetText(m_initialText.c_str());
}

// The text goes out unchecked, so an empty field, or a skin without the field, reports an empty
// string. The owner gets it before the window closes.
void CZTSingleInputDlg::Submit() {
  CControlUI* input = FindControl(L"edit_input");
  std::wstring text = input ? std::wstring(input->GetText()) : std::wstring();
  if (m_owner) m_owner->OnInputText(text);
  Close(1);
}

void CZTSingleInputDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  if (EqualNoCase(msg.pSender->GetName(), L"btn_ok")) Submit();
  if (EqualNoCase(msg.pSender->GetName(), L"btn_cancel")) Close(1);
}

LRESULT CZTSingleInputDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN) {
    Submit();
    return TRUE;
  }
  return wParam == VK_ESCAPE ? TRUE : FALSE;  // Esc neither closes nor reports
}

void CZTSingleInputDlg::OnFinalMessage(HWND hWnd) {
  // Saved first, as the base call may end a self-deleting object; only a window that survives it
  // is handed to the owner.
  const bool deleteSelf = IsDeleteSelf();
  CZTSingleInputDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (!deleteSelf && owner) owner->OnInputClosed(this);
}
