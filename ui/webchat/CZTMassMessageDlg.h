// The message the agent sends to every customer waiting in the queue: one edit box and a send
// button, placed beside the cursor.
//
// Main thread only. The owner deletes the dialog after OnMassMessageDlgFinal.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTMassMessageDlg;

class CZTMassMessageDlgCallback {
 public:
  virtual ~CZTMassMessageDlgCallback() = default;
  virtual void OnMassMessage(const std::wstring& text) = 0;
  virtual void OnMassMessageDlgFinal(CZTMassMessageDlg* dialog) = 0;
};

class CZTMassMessageDlg : public CZTWindowImplBase {
 public:
  static constexpr int kWidth = 280;
  static constexpr int kHeight = 200;

  explicit CZTMassMessageDlg(CZTMassMessageDlgCallback* owner);
  // Beside the point (x, y) in screen coordinates, kept inside the screen's width.
  void PlaceNear(int x, int y);
  void Send();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTMassMessageDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"mass_message.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void SelectAllText();
  CZTMassMessageDlgCallback* m_owner;
};
