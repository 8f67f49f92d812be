/*
 * Keeps one reusable progress window whose closing is turned into hiding. SetText shows it and
 * starts the animation timer, CloseAfter swaps that timer for the hide timer, and both a tick and
 * the close button end in OnClose, which resets the bar and the target. The list of cover windows
 * decides whether it may be seen: SetText asks before showing, and each animation tick asks again.
 */
#include "ui/shell/CZTProgressDlg.h"

#include <algorithm>

using namespace DuiLib;

CZTProgressDlg::CZTProgressDlg(CZTProgressDlgCallBack* owner) : CZTWindowImplBase(true), m_owner(owner) {}

CZTProgressDlg::~CZTProgressDlg() = default;

HWND CZTProgressDlg::Create() {
  return CWindowWnd::Create(nullptr, L"", kCreateStyle, WS_EX_TOOLWINDOW, 0, 0, 0, 0, nullptr);
}

void CZTProgressDlg::OnInitWindow() {
  m_textControl = FindControl(L"text_message");
  m_bar = FindControlAs<CProgressUI>(L"progress", L"Progress");
  // The window's taskbar button would go here; this platform has no taskbar to remove it from.
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
}

// Centres on the primary screen, then pushes the result into the work area of the monitor nearest
// to the window. On a 1920 by 1080 screen a 400 by 200 window gets 760, 440; if its monitor's work
// area starts at x = 1920, left becomes 1920.
void CZTProgressDlg::CenterOnScreen() {
  RECT rc, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetWindowRect(m_hWnd, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  int left = (screen.left + screen.right) / 2 - width / 2;
  int top = (screen.top + screen.bottom) / 2 - height / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  if (left < work.left) {
    left = work.left;
  } else if (left + width > work.right) {
    left = work.right - width;
  }
  if (top < work.top) {
    top = work.top;
  } else if (top + height > work.bottom) {
    top = work.bottom - height;
  }
  SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CZTProgressDlg::AddCoverWindow(HWND window) {
  std::lock_guard<std::mutex> guard(m_coverLock);
  m_covers.push_back(window);
}

// Drops handles of destroyed windows on the way, but stops at the first visible one, so later
// entries may stay until another call.
bool CZTProgressDlg::IsCovered() {
  std::lock_guard<std::mutex> guard(m_coverLock);
  for (auto it = m_covers.begin(); it != m_covers.end();) {
    if (!IsWindow(*it)) {
      it = m_covers.erase(it);
      continue;
    }
    if (IsWindowVisible(*it)) return true;
    ++it;
  }
  return false;
}

void CZTProgressDlg::SetText(const std::wstring& text) {
  m_text = text;
  if (m_textControl) m_textControl->SetText(text.c_str());
  // While covered, the text is stored and set in the control, but the timers and the visibility
  // stay as they are.
  if (IsCovered()) return;
  // A hide still pending from CloseAfter would otherwise take the new text away.
  KillTimer(kHideTimer);
  SetTimer(kAnimationTimer, kAnimationPeriodMs);
  ShowWindow(true, false);
}

void CZTProgressDlg::CloseAfter(UINT milliseconds) {
  KillTimer(kAnimationTimer);
  SetTimer(kHideTimer, milliseconds);
}

void CZTProgressDlg::SetTarget(const std::wstring& name, int socketIndex) {
  m_targetName = name;
  m_targetIndex = socketIndex;
}

// The name is compared case-sensitively. After OnClose has reset the target, only an empty name
// with index 0 matches.
bool CZTProgressDlg::IsForTarget(const std::wstring& name, int socketIndex) const {
  return name == m_targetName && socketIndex == m_targetIndex;
}

bool CZTProgressDlg::IsShown() const { return IsWindowVisible(m_hWnd) != FALSE; }

void CZTProgressDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_TIMER) {
    if (msg.wParam == kAnimationTimer) {
      // Runs from 0 to 99 and starts over: 99 + 1 gives 0.
      m_progress = (m_progress + 1) % 100;
      if (m_bar) m_bar->SetValue(m_progress);
      if (IsCovered()) Close(1);
    } else if (msg.wParam == kHideTimer) {
      KillTimer(kHideTimer);
      Close(1);
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && EqualNoCase(msg.pSender->GetName(), L"bt_close")) {
    // The owner hears of the cancel before the close, while the target is still set.
    if (m_owner) m_owner->OnProgressCancel();
    Close(1);
  }
}

LRESULT CZTProgressDlg::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  KillTimer(kAnimationTimer);
  KillTimer(kHideTimer);
  m_progress = 0;
  m_targetIndex = 0;
  m_targetName.clear();
  ShowWindow(false);
  bHandled = TRUE;  // a close only hides the window
  return 0;
}
