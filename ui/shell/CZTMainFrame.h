// The main window the controller makes when it is given no other: a plain top-level frame of the
// main window's class that keeps what it is told (the online state, the connect progress, the
// exit), so that the sign-in runs end to end and its results can be read.
//
// Main thread only.
#pragma once

#include <string>

#include "ui/shell/CZTMainWindowInterface.h"

class CZTMainFrame : public CZTMainWindowInterface {
 public:
  static constexpr const wchar_t* kClassName = L"CZTMainDlg";
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 600;

  explicit CZTMainFrame(CZTMainDlgCallback* owner);
  ~CZTMainFrame() override;
  CZTMainFrame(const CZTMainFrame&) = delete;
  CZTMainFrame& operator=(const CZTMainFrame&) = delete;

  bool Build() override;
  HWND Handle() const override { return m_window; }
  void Center() override;
  void SetVisible(bool visible) override;
  void CloseWindow(bool exit) override;
  void OnOnlineStateChanged(int state) override { m_onlineState = state; }
  void ShowExitWait() override { m_exitWait = true; }
  bool ShowQATip() override { return false; }
  void CloseQATip() override {}
  void CloseQATipIfMouseOutside() override {}
  void BringToFront() override;
  void EnableAskOption() override {}
  void SetMessageCount(int count) override { m_messageCount = count; }
  void HideMessageCounts() override {}
  bool IsCustomerWaiting(const std::wstring&) override { return false; }
  void RequestNotices() override { ++m_noticeRequests; }
  void SetAcceptPending() override { m_acceptPending = true; }
  void OnConnectSucceeded(const std::wstring& id, const std::wstring&) override { m_connected = id; }
  void OnConnectFailed() override { m_acceptPending = false; }
  void CancelConnectById(const std::wstring&) override { m_acceptPending = false; }
  bool ConnectFromUserUniqueId(const std::wstring&, const std::wstring&) override { return false; }
  bool ConnectFromStartLink(const std::wstring&, const std::wstring&, int, const std::wstring&,
                            const std::wstring&) override {
    return false;
  }
  bool IsConnectRunning() override { return false; }
  void ForwardToUserList() override {}

  // What the frame was told, for the test driver.
  int GetOnlineState() const { return m_onlineState; }
  bool IsExitWaitShown() const { return m_exitWait; }
  bool IsAcceptPending() const { return m_acceptPending; }
  int GetNoticeRequests() const { return m_noticeRequests; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  CZTMainDlgCallback* m_owner;
  HWND m_window = nullptr;
  int m_onlineState = 0;
  int m_messageCount = 0;
  int m_noticeRequests = 0;
  bool m_exitWait = false;
  bool m_acceptPending = false;
  std::wstring m_connected;
};
