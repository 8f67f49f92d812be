// The program's notification-area icon as the UI controller drives it: the tray key (the
// language key of the tooltip's state), the icons of the four states, the link animation while
// logging in, flashing for new messages and the message icon. Mouse messages of the icon go to
// the target window (the login dialog) as message 2035 with icon id 301.
//
// Main thread only.
#pragma once

#include <map>
#include <string>

#include "SystemTray.h"

class CZTTrayIcon {
 public:
  static constexpr UINT kMessage = 2035;
  static constexpr UINT kIconId = 301;
  static constexpr UINT kAnimationMs = 500;
  static constexpr UINT kFlashMs = 400;
  static constexpr int kFrames = 5;

  enum State { kOnline = 0, kNotLoggedIn = 1, kKickedOut = 2, kNewMessage = 3 };

  CZTTrayIcon() = default;
  ~CZTTrayIcon();
  CZTTrayIcon(const CZTTrayIcon&) = delete;
  CZTTrayIcon& operator=(const CZTTrayIcon&) = delete;

  // The icon with the product's tooltip and the not-logged-in icon; the link frames once it exists.
  bool Create(HWND target);
  void Release();
  bool Exists() const { return m_tray.Exists(); }

  // The login's course.
  void OnLoginStarted();
  void OnLoginStopped();  // cancelled, or the web login failed
  void OnTunnelLoggedIn();
  void OnTunnelLoginFailed();
  void OnOffline();
  void OnKickout();
  void OnRelogin();
  void OnExit();

  // The icon of a state: the OEM image when set and present in "skin", else the built-in file.
  void SetTrayIcon(int state);
  // The built-in not-logged-in (true) or kicked-out (false) icon, without OEM images.
  void SetTrayIconState(bool normal);
  void StartFlash();
  void StopFlash();
  bool IsFlashing() const { return m_flashing; }
  bool IsMessageIconShown() const { return m_messageIcon; }
  // Only while online ("agentdesk"): the new-message icon.
  void StartMessageIcon();
  void StopMessageIcon();
  // The icon back in the notification area.
  void Show();
  void OnLanguageChanged();

  const std::wstring& GetKey() const { return m_key; }
  // The kit object, for the test driver.
  const CSystemTray& Kit() const { return m_tray; }

 private:
  void SetKey(const std::wstring& key, const std::wstring& tooltip);
  static std::wstring ShortProductName(const wchar_t* defaultSection);
  static std::wstring Text(const wchar_t* key, const wchar_t* defaultText);
  // The OEM image of the value when set and present in "skin", else the program folder's file.
  HICON LoadIcon(const wchar_t* oemValue, const std::wstring& builtIn);
  HICON LoadFile(const std::wstring& path);

  CSystemTray m_tray;
  std::wstring m_key;
  bool m_messageIcon = false;
  bool m_flashing = false;
  std::vector<HICON> m_linkFrames;
  std::map<std::wstring, HICON> m_icons;  // loaded once per file
};
