/*
 * Drives a notice through two timers and its clicks. OnInitWindow fills the controls, parks the
 * window under the work area and starts the slide timer; OnNotify sends ticks to Slide or
 * TickAutoClose and clicks to the address or the owner. StartAutoClose belongs after window
 * creation, since it needs the window's timer and the bar found in OnInitWindow.
 */
#include "ui/shell/CZTNotifyWindow.h"

#include <algorithm>

#include "foundation/program_helpers.h"

using namespace DuiLib;

CZTNotifyWindow::CZTNotifyWindow(const std::wstring& title, const std::wstring& content, CZTNotifyWindowCallback* owner,
                                 const std::wstring& key, uint16_t kind, const std::wstring& address, bool deleteSelf)
    : CZTWindowImplBase(deleteSelf),
      m_owner(owner),
      m_title(title),
      m_content(content),
      m_key(key),
      m_kind(kind),
      m_address(address) {}

CZTNotifyWindow::~CZTNotifyWindow() = default;

void CZTNotifyWindow::OnInitWindow() {
  if (CControlUI* title = FindControl(L"btn_title")) title->SetText(m_title.c_str());
  if (CControlUI* content = FindControl(L"text_content")) content->SetText(m_content.c_str());
  // Without an address only the button goes; a click on the title can still report the key.
  if (CControlUI* view = FindControl(L"btn_view"); view && m_address.empty()) view->SetVisible(false);
  m_timeBar = FindControlAs<CProgressUI>(L"progress_time", L"Progress");
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &m_workArea, 0);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  // It starts just below the visible area and slides up into it.
  MoveWindow(m_hWnd, m_workArea.right - width, m_workArea.bottom, width, height, TRUE);
  ::ShowWindow(m_hWnd, SW_SHOW);
  // Topmost and at once not topmost again: this raises the notice over ordinary windows without
  // keeping it there.
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetTimer(kSlideTimer, 1);
}

void CZTNotifyWindow::SetContent(const std::wstring& text) {
  if (CControlUI* content = FindControl(L"text_content")) content->SetText(text.c_str());
}

void CZTNotifyWindow::StartAutoClose() {
  m_ticks = 0;
  if (m_timeBar) {
    if (CControlUI* row = FindControl(L"hor_time")) row->SetVisible(true);
    m_timeBar->SetValue(100);
    m_timeBar->SetVisible(true);
  }
  SetTimer(kAutoCloseTimer, kAutoClosePeriodMs);
}

// Moves up 2 pixels a tick. A notice 200 pixels high needs 100 moves; the next tick finds both
// bottom edges equal and stops the timer.
void CZTNotifyWindow::Slide() {
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  if (rc.bottom <= m_workArea.bottom) {
    KillTimer(kSlideTimer);
    return;
  }
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  MoveWindow(m_hWnd, m_workArea.right - width, rc.top - static_cast<int>(kSlideStepPixels), width, height, TRUE);
}

// Compares before it counts: with 50 ticks of 200 ms the bar falls 98, 96 and so on to 0 at the
// 50th tick, and the 51st closes the notice, after about 10.2 s.
void CZTNotifyWindow::TickAutoClose(int ticks) {
  if (m_ticks == ticks) {
    KillTimer(kAutoCloseTimer);
    m_ticks = 0;
    Close(1);
    return;
  }
  ++m_ticks;
  if (m_timeBar) m_timeBar->SetValue(std::max(0, 100 - m_ticks * 100 / ticks));
}

void CZTNotifyWindow::Open() {
  OpenUrlInBrowser(m_address);
  Close(1);
}

void CZTNotifyWindow::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER) {
    if (msg.wParam == kSlideTimer) Slide();
    if (msg.wParam == kAutoCloseTimer) TickAutoClose(kAutoCloseTicks);
    return;
  }
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_SETFOCUS && name == L"text_content" && !m_address.empty()) {
    Open();
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK) return;
  if (name == L"btn_view" || name == L"btn_title") {
    // The address wins over the key; with neither, the click does nothing and the notice stays.
    if (!m_address.empty()) {
      Open();
    } else if (!m_key.empty()) {
      if (m_owner) m_owner->OnNotifyView(m_key, m_kind);
      Close(1);
    }
  } else if (name == L"btn_agree" || name == L"btn_reject") {
    if (m_owner) m_owner->OnNotifyAnswer(name == L"btn_agree");
    Close(1);
  }
}

void CZTNotifyWindow::OnFinalMessage(HWND hWnd) {
  // Both are read before the base call, because a window that deletes itself must not be touched
  // after it.
  const bool deleteSelf = IsDeleteSelf();
  CZTNotifyWindowCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (!deleteSelf && owner) owner->OnNotifyClosed(this);
}
