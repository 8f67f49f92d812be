// The picker of the windows' background picture among twelve; a click reports the index and
// the picker stays open.
//
// Main thread only.
#pragma once

#include "ui/shell/CZTWindowImplBase.h"

class CZTChangeSkinDlg;

class CZTChangeSkinDlgCallback {
 public:
  virtual ~CZTChangeSkinDlgCallback() = default;
  virtual void OnSkinChosen(int index) = 0;
  // The dialog had its final message: the owner deletes it.
  virtual void OnSkinDlgClosed(CZTChangeSkinDlg* dialog) = 0;
};

class CZTChangeSkinDlg : public CZTWindowImplBase {
 public:
  static constexpr int kPictures = 12;

  CZTChangeSkinDlg(CZTChangeSkinDlgCallback* owner, int currentIndex);
  ~CZTChangeSkinDlg() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTChangeSkinDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"changeskin_dlg.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  void OnOEMInfoChanged(bool fromServer) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  CZTChangeSkinDlgCallback* m_owner;
  int m_current;
};
