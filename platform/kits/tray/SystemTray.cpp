/*
 * Keeps the state of one tray icon and passes mouse messages over it to the program's target
 * window. Create makes a message-only window that receives the animation timer, and
 * UpdateIconWindow adds a small visible window when a display is active. Both windows hold a
 * pointer to the CSystemTray in GWLP_USERDATA, through which the static window procedures reach
 * it, so RemoveIcon destroys them before the object goes. Animate starts the timer, whose messages
 * call StepAnimation until the end time is reached or StopAnimation is called.
 */
#include "SystemTray.h"

#include "platform/win32/standin/xdisplay.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/paint.h"

namespace {

constexpr const wchar_t* kWindowClass = L"ZTSystemTrayKit";

// Null becomes empty text; with a limit of 127, a text of 128 characters loses the last one.
std::wstring Cut(LPCWSTR text, size_t limit) {
  std::wstring value = text ? text : L"";
  if (value.size() > limit) value.resize(limit);
  return value;
}

}  // namespace

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() { RemoveIcon(); }

LRESULT CALLBACK CSystemTray::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kAnimationTimer) {
    if (auto* tray = reinterpret_cast<CSystemTray*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      // The signed difference stays right when the tick count wraps: with the end at 0x10 and the
      // time at 0xFFFFFFF0 it is -32, so the animation goes on; at 0x20 it is 16 and the animation
      // stops.
      if (tray->m_animationEnd != 0 && static_cast<LONG>(GetTickCount() - tray->m_animationEnd) >= 0) {
        tray->StopAnimation();
      } else {
        tray->StepAnimation();
      }
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK CSystemTray::IconWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive while CreateWindowExW runs, before UpdateIconWindow stores the
  // pointer.
  auto* tray = reinterpret_cast<CSystemTray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (tray) tray->SendMouseMessage(message);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void CSystemTray::UpdateIconWindow() {
  if (!m_created || !win32::xdisplay::Active()) return;
  if (!m_iconWindow) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK to pass on.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &CSystemTray::IconWindowProc;
    windowClass.lpszClassName = kIconWindowClass;
    RegisterClassExW(&windowClass);
    // In the strip below the work area, where a task bar's notification area is.
    const int x = GetSystemMetrics(SM_CXSCREEN) - 2 * kIconWindowSize;
    const int y = GetSystemMetrics(SM_CYSCREEN) - kIconWindowSize - 8;
    m_iconWindow = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kIconWindowClass, m_tooltip.c_str(), WS_POPUP, x,
                                   y, kIconWindowSize, kIconWindowSize, nullptr, nullptr, nullptr, nullptr);
    // m_iconWindow stays null, so the next ShowIcon or HideIcon tries again.
    if (!m_iconWindow) return;
    SetWindowLongPtrW(m_iconWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The icon files are not decoded here: a plain mark in the program's colours stands for it.
    HDC dc = GetDC(m_iconWindow);
    HBRUSH frame = CreateSolidBrush(RGB(0x1E, 0x6F, 0xD9));
    HBRUSH inner = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
    RECT all{0, 0, kIconWindowSize, kIconWindowSize};
    RECT mark{6, 6, kIconWindowSize - 6, kIconWindowSize - 6};
    FillRect(dc, &all, frame);
    FillRect(dc, &mark, inner);
    DeleteObject(reinterpret_cast<HGDIOBJ>(frame));
    DeleteObject(reinterpret_cast<HGDIOBJ>(inner));
    ReleaseDC(m_iconWindow, dc);
  }
  ShowWindow(m_iconWindow, m_visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

BOOL CSystemTray::Create(HINSTANCE instance, HWND target, UINT callbackMessage, LPCWSTR tooltip, HICON icon,
                         UINT id, BOOL hidden, LPCWSTR balloonText, LPCWSTR balloonTitle, DWORD balloonIcon,
                         UINT) {
  if (m_created || !target || callbackMessage == 0) return FALSE;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &CSystemTray::WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // a second tray finds the class registered
  m_hidden = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!m_hidden) return FALSE;
  SetWindowLongPtrW(m_hidden, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_target = target;
  m_callbackMessage = callbackMessage;
  m_id = id;
  m_tooltip = Cut(tooltip, kMaxTooltip);
  m_icon = icon;
  m_visible = !hidden;
  m_balloonText = Cut(balloonText, kMaxBalloonText);
  m_balloonTitle = Cut(balloonTitle, kMaxBalloonTitle);
  m_balloonIcon = balloonIcon;
  // Set before UpdateIconWindow, which does nothing until m_created is true and reads the tooltip
  // and visibility stored above.
  m_created = true;
  UpdateIconWindow();
  return TRUE;
}

BOOL CSystemTray::SetTooltipText(LPCWSTR text) {
  if (!m_created) return FALSE;
  m_tooltip = Cut(text, kMaxTooltip);
  if (m_iconWindow) SetWindowTextW(m_iconWindow, m_tooltip.c_str());
  return TRUE;
}

BOOL CSystemTray::SetIcon(HICON icon) {
  if (!m_created || !icon) return FALSE;
  m_icon = icon;
  return TRUE;
}

BOOL CSystemTray::ShowBalloon(LPCWSTR text, LPCWSTR title, DWORD icon, UINT) {
  if (!m_created) return FALSE;
  m_balloonText = Cut(text, kMaxBalloonText);
  m_balloonTitle = Cut(title, kMaxBalloonTitle);
  m_balloonIcon = icon;
  return TRUE;
}

BOOL CSystemTray::ShowIcon() {
  if (!m_created) return FALSE;
  m_visible = true;
  UpdateIconWindow();
  return TRUE;
}

BOOL CSystemTray::HideIcon() {
  if (!m_created) return FALSE;
  m_visible = false;
  UpdateIconWindow();
  return TRUE;
}

BOOL CSystemTray::RemoveIcon() {
  if (!m_created) return FALSE;
  // The timer belongs to m_hidden, so it is stopped while that window still exists.
  if (m_animating) KillTimer(m_hidden, kAnimationTimer);
  m_animating = false;
  DestroyWindow(m_hidden);
  m_hidden = nullptr;
  if (m_iconWindow) DestroyWindow(m_iconWindow);
  m_iconWindow = nullptr;
  // With the handles and this flag cleared, Create can build the icon again.
  m_created = false;
  m_visible = false;
  return TRUE;
}

BOOL CSystemTray::SetIconList(const std::vector<HICON>& icons) {
  m_frames.clear();
  for (HICON icon : icons) {
    if (icon) m_frames.push_back(icon);
  }
  // A new list may be shorter than the old one, so the index goes back to 0 to stay inside it.
  m_frame = 0;
  return !m_frames.empty();
}

BOOL CSystemTray::Animate(UINT delayMs, int durationSeconds) {
  if (!m_created || m_frames.empty()) return FALSE;
  // A restart keeps the icon saved by the first start, since m_icon may be a frame by now.
  if (!m_animating) m_iconBeforeAnimation = m_icon;
  m_frame = 0;
  // Five seconds at tick 10000 give 15001; the first timer message at or after that stops the
  // animation.
  m_animationEnd = durationSeconds < 0 ? 0 : GetTickCount() + static_cast<DWORD>(durationSeconds) * 1000 + 1;
  if (!SetTimer(m_hidden, kAnimationTimer, delayMs, nullptr)) return FALSE;
  m_animating = true;
  return TRUE;
}

BOOL CSystemTray::StepAnimation() {
  if (!m_created || m_frames.empty()) return FALSE;
  m_icon = m_frames[m_frame];
  m_frame = (m_frame + 1) % m_frames.size();
  return TRUE;
}

BOOL CSystemTray::StopAnimation() {
  if (!m_animating) return FALSE;
  KillTimer(m_hidden, kAnimationTimer);
  m_animating = false;
  if (m_iconBeforeAnimation) m_icon = m_iconBeforeAnimation;
  return TRUE;
}

// SendMessageW waits for the target to handle the message, and the target's answer is returned; a
// hidden icon sends nothing and gives 0.
LRESULT CSystemTray::SendMouseMessage(UINT mouseMessage) {
  if (!IsVisible()) return 0;
  return SendMessageW(m_target, m_callbackMessage, m_id, static_cast<LPARAM>(mouseMessage));
}
