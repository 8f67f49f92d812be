/*
 * Shows and hides one notice window repeatedly, without destroying it between messages.
 * OnInitWindow looks up the labels and the animation once, and the other methods work through
 * these pointers, which are null until then. ShowMessage brings the window to the centre; HideAway
 * takes it off screen and sets a timer that does so a second time. The close button also only
 * hides, so the window's real end is reported separately, in OnFinalMessage.
 */
#include "ui/shell/CZTRemoteNotifyDlg.h"

#include "foundation/CZTLog.h"

using namespace DuiLib;

CZTRemoteNotifyDlg::CZTRemoteNotifyDlg(const std::wstring& title, CZTRemoteNotifyDlgCallback* owner)
    : CZTWindowImplBase(true), m_owner(owner), m_title(title) {}

CZTRemoteNotifyDlg::~CZTRemoteNotifyDlg() = default;

void CZTRemoteNotifyDlg::OnInitWindow() {
  m_titleLabel = FindControl(L"label_title");
  m_messageLabel = FindControl(L"label_msg");
  m_loading = FindControl(L"gif_load");
  // An empty title leaves the text that the skin gives the label.
  if (m_titleLabel && !m_title.empty()) m_titleLabel->SetText(m_title.c_str());
  if (m_messageLabel && !m_message.empty()) m_messageLabel->SetText(m_message.c_str());
  if (m_loading) m_loading->SetVisible(false);
}

void CZTRemoteNotifyDlg::SetTitle(const std::wstring& text) {
  m_title = text;
  if (m_titleLabel && !text.empty()) m_titleLabel->SetText(text.c_str());
}

void CZTRemoteNotifyDlg::SetMessage(const std::wstring& text) {
  if (m_messageLabel) m_messageLabel->SetText(text.c_str());
}

void CZTRemoteNotifyDlg::ShowMessage(const std::wstring& text) {
  ShowWindow(true, true);
  SetForegroundWindow(m_hWnd);
  if (m_loading) m_loading->SetVisible(true);
  SetMessage(text);
  // Needed on each show, because MoveAway left the window at -1000, -1000.
  CenterWindow();
}

void CZTRemoteNotifyDlg::MoveAway() {
  ShowWindow(false);
  SetWindowPos(m_hWnd, nullptr, kAwayPosition, kAwayPosition, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
}

void CZTRemoteNotifyDlg::HideAway() {
  if (m_loading) m_loading->SetVisible(false);
  MoveAway();
  SetTimer(kHideAgainTimer, kHideAgainMs);
}

void CZTRemoteNotifyDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kHideAgainTimer) {
    KillTimer(kHideAgainTimer);
    MoveAway();
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    // The order is left, top, bottom, right: a 300 by 100 window moved away logs
    // -1000,-1000,-900,-700.
    WriteLog(CDuiString::Format(L"remote connect dlg [%ls] visible=%d, pos=%d,%d,%d,%d", m_title.c_str(),
                                IsWindowVisible(m_hWnd) ? 1 : 0, static_cast<int>(rc.left), static_cast<int>(rc.top),
                                static_cast<int>(rc.bottom), static_cast<int>(rc.right)));
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"btn_close") {
    HideAway();
    if (m_owner) m_owner->OnRemoteNotifyClose();
  }
}

void CZTRemoteNotifyDlg::OnFinalMessage(HWND hWnd) {
  // The owner comes before the base call here, since this window always deletes itself there. The
  // owner may delete itself in this call, so m_owner must not be used afterwards.
  if (m_owner) m_owner->OnRemoteNotifyFinal(this);
  CZTWindowImplBase::OnFinalMessage(hWnd);
}
