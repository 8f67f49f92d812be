// The question of the main window's close button: minimise to the tray or exit, optionally
// remembered in config.ini [close_tip] "default" (-1 asks every time).
//
// Main thread only.
#pragma once

#include "ui/shell/CZTWindowImplBase.h"

class CZTClostTipDlgCallback {
 public:
  virtual ~CZTClostTipDlgCallback() = default;
  // 0 minimise, 1 exit, -1 none chosen.
  virtual void OnCloseChoice(int choice) = 0;
};

class CZTClostTipDlg : public CZTWindowImplBase {
 public:
  static constexpr const wchar_t* kSection = L"close_tip";
  static constexpr int kChoiceMinimise = 0;
  static constexpr int kChoiceExit = 1;
  static constexpr int kChoiceNone = -1;

  explicit CZTClostTipDlg(CZTClostTipDlgCallback* owner);
  ~CZTClostTipDlg() override;

  // The remembered choice ([close_tip] "default", -1 written when absent).
  static int RememberedChoice();
  // What the main window's close button does: the remembered choice at once, else the question
  // over the main window.
  static void AskOrApply(HWND mainWindow, CZTClostTipDlgCallback* owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"ZTClostTipDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"close_tip_dlg.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTClostTipDlgCallback* m_owner;
  int m_choice = kChoiceNone;
  bool m_neverRemind = false;
  DuiLib::COptionUI* m_minimise = nullptr;
  DuiLib::COptionUI* m_exit = nullptr;
};
