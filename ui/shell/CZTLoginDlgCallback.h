// What the login dialog asks of its owner, the UI controller: the dialog never talks to the
// network itself, so logins, cancels and every tray or menu request go through here.
//
// Main thread only.
#pragma once

#include <string>

#include "UIlib.h"

class CZTLoginDlg;

class CZTLoginDlgCallback {
 public:
  virtual ~CZTLoginDlgCallback() = default;

  // Start the login of this account (tunnel and web login).
  virtual void OnLogin(const std::wstring& name, const std::wstring& password) = 0;
  // Stop the running login of this name.
  virtual void OnCancelLogin(const std::wstring& name) = 0;
  virtual void ShowLanguageMenu(HWND window, int x, int y) = 0;
  // The minimum display time of the progress page has passed; the owner opens the main window
  // once the login has also succeeded.
  virtual void OnLoginWaitOver(bool flag) = 0;
  // The dialog had its final message; the owner deletes it.
  virtual void OnLoginDialogFinal(CZTLoginDlg* dialog) = 0;
  virtual void GetTrayIconRect(RECT& rect) = 0;
  virtual void OnTrayMouseLeave() = 0;
  virtual void CloseQATip() = 0;
  // False when there is nothing to show (not logged in, or no question).
  virtual bool ShowQATip() = 0;
  // The main window, or before login the login dialog, to the front.
  virtual void ShowMainWindow() = 0;
  virtual void OpenProductHome() = 0;
  virtual void OnLogout() = 0;
  virtual void OnExit() = 0;
  // Normal (true) or kicked-out (false).
  virtual void SetTrayIconState(bool normal) = 0;
  virtual void StartTrayFlash() = 0;
  virtual void StopTrayFlash() = 0;
  virtual bool IsTrayFlashing() = 0;
  virtual void BringMainToFront() = 0;
  virtual void EnableAskOption() = 0;
  virtual void SetMessageCount(int count) = 0;
  virtual void HideMessageCounts() = 0;
};
