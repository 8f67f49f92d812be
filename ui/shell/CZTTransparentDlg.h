// The tip in front of everything while a session is handed to a colleague: the waiting text,
// then the result for three seconds.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTTransparentDlg;

class CZTTransparentDlgCallback {
 public:
  virtual ~CZTTransparentDlgCallback() = default;
  // The window had its final message: the owner deletes it.
  virtual void OnTransparentDlgClosed(CZTTransparentDlg* window) = 0;
  // The agent closed the window before a result was shown.
  virtual void OnTransparentDlgCancel() = 0;
};

class CZTTransparentDlg : public CZTWindowImplBase {
 public:
  static constexpr UINT kResultTimer = 1;
  static constexpr UINT kResultShownMs = 3000;

  explicit CZTTransparentDlg(CZTTransparentDlgCallback& owner);
  ~CZTTransparentDlg() override;

  // Shows the result and closes 3 s later (a second call restarts the 3 s with its text).
  void ShowTip(const std::wstring& text);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTTransparentDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"transparentdlg.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;

 private:
  CZTTransparentDlgCallback& m_owner;
  bool m_resultShown = false;
};
