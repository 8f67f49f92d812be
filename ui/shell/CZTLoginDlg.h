// The agent's sign-in window: the accounts used on this computer (config.ini "Account_<n>",
// passwords only through the string cipher), automatic login, the progress page while a login
// runs, a random usage tip, and, as the target of the tray icon's messages, the tray menu.
//
// Created once by the UI controller and kept for the whole run: closing only hides it until
// SetAllowClose(true). The owner deletes it after OnLoginDialogFinal.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTLoginDlgCallback.h"
#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTLoginDlg : public CZTWindowImplBase, public CZTMenuDlgCallback {
 public:
  static constexpr UINT kTrayMessage = 2035;
  static constexpr UINT kTrayIconId = 301;
  static constexpr UINT kProgressTimer = 1;
  static constexpr UINT kProgressPeriod = 10;
  static constexpr UINT kWaitTimer = 2;
  static constexpr UINT kWaitPeriod = 5000;
  static constexpr int kProgressSteps = 200;
  static constexpr int kTrayMenuWidth = 146;
  static constexpr const wchar_t* kSection = L"LoginDlg";

  // The tray menu's entries.
  enum MenuEntry { kMenuMainWindow = 0, kMenuProductHome = 1, kMenuUpgrade = 3, kMenuLogout = 4, kMenuViewLog = 5, kMenuExit = 6 };

  // The two profile references are the hub's; the dialog keeps them for its owner only.
  CZTLoginDlg(std::wstring& profileName, std::wstring& profileToken, CZTLoginDlgCallback* owner);
  ~CZTLoginDlg() override;

  // Publishes "login in progress", shows the progress page and hands the account to the owner;
  // an empty name or password is taken from the fields.
  void StartLogin(const std::wstring& name = std::wstring(), const std::wstring& password = std::wstring());
  void CancelLogin();
  // Back to the input page after a failed login.
  void ShowIdle();
  // After a successful login: stores the typed account in its slot (the first empty one or the
  // one with this name) and returns the slot number.
  int SaveAccount();
  void SetTunnelOnline(bool online) { m_tunnelOnline = online; }
  // True closes the window (result 1) when it exists; false keeps closes as hiding.
  void SetAllowClose(bool allow);
  void ClearMessageNotice();

  void OnMenuItemClick(int menuId, int itemId) override;
  void OnLanguageChanged() override;

  // The stored account names, slot 0 first, up to the first empty slot.
  static std::vector<std::wstring> ReadAccountNames();
  // The slot of a name: the first that is empty or holds it.
  static int FindSlot(const std::wstring& name);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTLoginDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"logindlg.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnOEMInfoChanged(bool fromWeb) override;

 private:
  void LoginWithSdkAccount();
  void ShowLoggingIn();
  void OnAccountSelected(int slot);
  void OnOptionClick(bool autoLogin);
  void ShowTrayMenu();
  void OnTrayLeftClick();
  void ShowRandomTip();
  std::wstring ProductName(bool fromWeb, bool allowIniFallback);
  std::wstring Text(const wchar_t* key, const wchar_t* defaultText);
  std::wstring NameText();
  std::wstring PasswordText();

  CZTLoginDlgCallback* m_owner;
  DuiLib::CComboUI* m_accounts = nullptr;
  DuiLib::CEditUI* m_name = nullptr;
  DuiLib::CEditUI* m_password = nullptr;
  DuiLib::COptionUI* m_autoLogin = nullptr;
  DuiLib::COptionUI* m_savePassword = nullptr;
  DuiLib::CProgressUI* m_progress = nullptr;
  DuiLib::CTabLayoutUI* m_pages = nullptr;
  DuiLib::CControlUI* m_loginButton = nullptr;
  DuiLib::CControlUI* m_cancelButton = nullptr;
  bool m_allowClose = true;
  int m_progressValue = 0;
  bool m_tunnelOnline = false;
};
