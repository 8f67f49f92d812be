// The notice of a support session while it prepares or changes a remote connection: a title, a
// message and a loading animation. Hidden by moving it off screen, so the session can show it
// again.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTWindowImplBase.h"

class CZTRemoteNotifyDlg;

class CZTRemoteNotifyDlgCallback {
 public:
  virtual ~CZTRemoteNotifyDlgCallback() = default;
  virtual void OnRemoteNotifyClose() = 0;
  // The window had its final message and deletes itself now: the owner forgets it.
  virtual void OnRemoteNotifyFinal(CZTRemoteNotifyDlg* window) = 0;
};

class CZTRemoteNotifyDlg : public CZTWindowImplBase {
 public:
  static constexpr UINT kHideAgainTimer = 256;
  static constexpr UINT kHideAgainMs = 1500;
  static constexpr int kAwayPosition = -1000;

  CZTRemoteNotifyDlg(const std::wstring& title, CZTRemoteNotifyDlgCallback* owner);
  ~CZTRemoteNotifyDlg() override;

  void SetTitle(const std::wstring& text);
  void SetMessage(const std::wstring& text);
  // The notice's text; the base's message box keeps its name beside it.
  void ShowMessage(const std::wstring& text);
  using CZTWindowImplBase::ShowMessage;
  void HideAway();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZRemoteTNotifyWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"remote_notify.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  void MoveAway();

  CZTRemoteNotifyDlgCallback* m_owner;
  std::wstring m_title;
  std::wstring m_message;
  DuiLib::CControlUI* m_titleLabel = nullptr;
  DuiLib::CControlUI* m_messageLabel = nullptr;
  DuiLib::CControlUI* m_loading = nullptr;
};
