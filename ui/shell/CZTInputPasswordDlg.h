// The password dialog: the connection password a customer's side asks for, with the choice of a
// Windows session of the remote computer when several are offered (normal variant), or the
// remote power-on password (reboot variant). It only requires that a password was typed.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "ui/shell/CZTWindowImplBase.h"

struct ZTSessionInfo {
  std::wstring id;
  std::wstring name;
  int32_t state = 0;
  std::wstring userName;
  std::wstring clientName;
};

// How the session chooser hands back its choice.
class CZTSessionDlgCallback {
 public:
  virtual ~CZTSessionDlgCallback() = default;
  virtual void OnSessionChosen(std::wstring sessionId) = 0;
};

class CZTInputPasswordDlg;

class CZTInputPasswordDlgCallback {
 public:
  virtual ~CZTInputPasswordDlgCallback() = default;
  virtual void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password,
                                 const std::wstring& customerText) = 0;
  virtual void OnPasswordCancelled() = 0;
  // A dialog that does not delete itself had its final message: the owner deletes it.
  virtual void OnPasswordDlgClosed(CZTInputPasswordDlg* dialog) = 0;
};

class CZTInputPasswordDlg : public CZTWindowImplBase, public CZTSessionDlgCallback {
 public:
  static constexpr UINT kFocusTimer = 101;
  static constexpr int kSessionsWidth = 300;
  static constexpr int kSessionsHeight = 250;
  static constexpr const wchar_t* kConsoleSession = L"Console";

  // The session chooser lives with the chat dialogs; they register how to open it (a parent,
  // the sessions, the chosen id and where the choice goes).
  using SessionChooser = std::function<void(HWND parent, const std::map<std::wstring, ZTSessionInfo>& sessions,
                                            const std::wstring& chosenId, CZTSessionDlgCallback* callback)>;
  static void SetSessionChooser(SessionChooser chooser);

  CZTInputPasswordDlg(bool deleteSelf, bool rebootVariant, const std::wstring& customerText,
                      CZTInputPasswordDlgCallback* owner);
  ~CZTInputPasswordDlg() override;

  void FitToContent();
  void AddSession(const std::wstring& clientName, const std::wstring& userName, int32_t state, const std::wstring& name,
                  const std::wstring& id);
  const std::wstring& GetChosenSessionId() const { return m_chosenId; }
  void Submit();

  void OnSessionChosen(std::wstring sessionId) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTInputPwdDlg"; }
  DuiLib::CDuiString GetSkinFile() override {
    return m_reboot ? L"input_password_reboot.xml" : L"input_password.xml";
  }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;

 private:
  void Choose(const ZTSessionInfo& session);
  void Cancel();

  CZTInputPasswordDlgCallback* m_owner;
  bool m_reboot;
  std::wstring m_customerText;
  std::map<std::wstring, ZTSessionInfo> m_sessions;
  std::wstring m_chosenId;
};
