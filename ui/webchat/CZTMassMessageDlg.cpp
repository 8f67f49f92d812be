/*
 * Collects one text for the owner: the send button and the Enter key both end in Send, which
 * reports the text before it closes the window.
 */
#include "ui/webchat/CZTMassMessageDlg.h"

using namespace DuiLib;

CZTMassMessageDlg::CZTMassMessageDlg(CZTMassMessageDlgCallback* owner) : CZTWindowImplBase(false), m_owner(owner) {}

void CZTMassMessageDlg::PlaceNear(int x, int y) {
  // The 300 is the gap of 20 plus kWidth, so the right edge decides: on a screen 1920 wide, x =
  // 1700 gives 2000 and left becomes 1920 - 280 = 1640.
  int left = x + 20;
  if (x + 300 > GetSystemMetrics(SM_CXFULLSCREEN)) left = GetSystemMetrics(SM_CXFULLSCREEN) - kWidth;
  MoveWindow(m_hWnd, left, y - 5, kWidth, kHeight, TRUE);
}

void CZTMassMessageDlg::SelectAllText() {
  if (auto* edit = FindControlAs<CEditUI>(L"edit_message", L"Edit")) edit->SetSelAll();
}

void CZTMassMessageDlg::OnInitWindow() { SelectAllText(); }

void CZTMassMessageDlg::Send() {
  CControlUI* edit = FindControl(L"edit_message");
  // An empty message goes as it is: the owner decides.
  if (m_owner) m_owner->OnMassMessage(edit ? std::wstring(edit->GetText()) : std::wstring());
  Close(1);
}

void CZTMassMessageDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_SETFOCUS && name == L"edit_message") {
    SelectAllText();
  } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"btn_send") {
    Send();
  }
}

LRESULT CZTMassMessageDlg::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam != VK_RETURN) return FALSE;
  Send();
  return TRUE;
}

void CZTMassMessageDlg::OnFinalMessage(HWND hWnd) {
  // The owner may delete this dialog in its callback, so that call comes last and uses the copied
  // pointer.
  CZTMassMessageDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (owner) owner->OnMassMessageDlgFinal(this);
}
