// The choice of a Windows session on the customer's computer, offered by the password dialog
// when the customer's side reports more than one: user, id, client, session name and state per
// row; a click on a row chooses it and closes the window.
//
// Main thread only. The dialog deletes itself.
#pragma once

#include <map>
#include <string>

#include "ui/shell/CZTInputPasswordDlg.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTSessionDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kSection = L"SessionDlg";
  static constexpr int kStateActive = 0;        // WTSActive
  static constexpr int kStateDisconnected = 4;  // WTSDisconnected

  CZTSessionDlg(const std::map<std::wstring, ZTSessionInfo>& sessions, const std::wstring& currentId,
                CZTSessionDlgCallback* owner);
  // Makes the password dialog open this chooser from its "btn_change".
  static void RegisterChooser();
  static void Open(HWND parent, const std::map<std::wstring, ZTSessionInfo>& sessions, const std::wstring& currentId,
                   CZTSessionDlgCallback* owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSessionDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"session.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  std::map<std::wstring, ZTSessionInfo> m_sessions;
  std::wstring m_currentId;
  CZTSessionDlgCallback* m_owner;
};
