// The tray-icon kit: one notification-area icon with its tooltip, an optional balloon, and an
// icon list it can animate. Mouse messages over the icon reach the target window as the
// callback message (wParam the icon id, the low word of lParam the mouse message).
//
// Headless there is no notification area: the icon's state is kept for the program and the tests
// (the Get/Is readers), and the tests send the mouse messages with SendMouseMessage. On an X
// display (platform/win32/standin/xdisplay.h) the icon is a small window of its own at the
// screen's lower right corner (class kIconWindowClass), and the mouse over it is the callback
// message. The animation runs on a window timer (kAnimationTimer) of the kit's own hidden window.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "win32/input.h"
#include "win32/window.h"
#include "win32/windowpos.h"

class CSystemTray {
 public:
  static constexpr UINT_PTR kAnimationTimer = 4567;
  static constexpr size_t kMaxTooltip = 127;  // a longer tooltip is cut
  static constexpr size_t kMaxBalloonText = 255;
  static constexpr size_t kMaxBalloonTitle = 63;
  static constexpr const wchar_t* kIconWindowClass = L"ZTSystemTrayIcon";
  static constexpr int kIconWindowSize = 24;

  CSystemTray();
  ~CSystemTray();
  CSystemTray(const CSystemTray&) = delete;
  CSystemTray& operator=(const CSystemTray&) = delete;

  // False when a target window or callback message is missing, or the icon exists already.
  BOOL Create(HINSTANCE instance, HWND target, UINT callbackMessage, LPCWSTR tooltip, HICON icon, UINT id,
              BOOL hidden = FALSE, LPCWSTR balloonText = nullptr, LPCWSTR balloonTitle = nullptr,
              DWORD balloonIcon = 0, UINT balloonTimeout = 10);
  bool Exists() const { return m_created; }

  BOOL SetTooltipText(LPCWSTR text);
  std::wstring GetTooltipText() const { return m_tooltip; }
  // Null keeps the icon shown (as the shell does for a missing icon).
  BOOL SetIcon(HICON icon);
  HICON GetIcon() const { return m_icon; }
  BOOL ShowBalloon(LPCWSTR text, LPCWSTR title = nullptr, DWORD icon = 0, UINT timeoutSeconds = 10);
  std::wstring GetBalloonText() const { return m_balloonText; }
  std::wstring GetBalloonTitle() const { return m_balloonTitle; }

  BOOL ShowIcon();
  BOOL HideIcon();
  BOOL RemoveIcon();
  bool IsVisible() const { return m_created && m_visible; }

  // The frames of the animation; the null ones are left out. The kit does not own them.
  BOOL SetIconList(const std::vector<HICON>& icons);
  const std::vector<HICON>& GetIconList() const { return m_frames; }
  // Steps through the list every delay; durationSeconds below 0 runs until stopped.
  BOOL Animate(UINT delayMs, int durationSeconds = -1);
  BOOL StepAnimation();
  // Stops and shows the icon of before the animation again.
  BOOL StopAnimation();
  bool IsAnimating() const { return m_animating; }

  HWND GetTargetWnd() const { return m_target; }
  UINT GetCallbackMessage() const { return m_callbackMessage; }
  UINT GetId() const { return m_id; }
  // For tests: the mouse message over the icon, sent to the target as the shell sends it.
  LRESULT SendMouseMessage(UINT mouseMessage);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK IconWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The icon's window on a display: made, shown or hidden as the icon is.
  void UpdateIconWindow();

  HWND m_hidden = nullptr;
  HWND m_iconWindow = nullptr;
  HWND m_target = nullptr;
  UINT m_callbackMessage = 0;
  UINT m_id = 0;
  bool m_created = false;
  bool m_visible = false;
  std::wstring m_tooltip;
  std::wstring m_balloonText;
  std::wstring m_balloonTitle;
  DWORD m_balloonIcon = 0;
  HICON m_icon = nullptr;
  std::vector<HICON> m_frames;
  size_t m_frame = 0;
  bool m_animating = false;
  HICON m_iconBeforeAnimation = nullptr;
  DWORD m_animationEnd = 0;  // tick count; 0 runs until stopped
};
