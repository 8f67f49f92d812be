// The main window's owner for programs and benchmarks that make the window for what it draws: it
// does nothing the window asks of it. An owner that must act on some of the calls derives from it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/shell/CZTMainWindowInterface.h"

namespace mainkit {

struct NullMainOwner : CZTMainDlgCallback {
  void OnExit() override {}
  void ActivateChat(const std::wstring&, uint16_t) override {}
  bool GetTrayIconRect(RECT* rect) override { return rect != nullptr; }
  void StartTrayMessageIcon() override {}
  void StopTrayMessageIcon() override {}
  bool ConnectById(const std::wstring&, const std::wstring&, bool, uint16_t*, ZTConnectUserInfo*, bool) override {
    return false;
  }
  void CancelConnect(const std::wstring&, const std::wstring&, uint16_t) override {}
  void OnShowMenu(HWND, int, int) override {}
  void SaveAndSendNotification(const std::wstring&, const std::wstring&, const std::wstring&,
                               const std::wstring&) override {}
  void SendAnswerQuestion(const std::wstring&, const std::wstring&) override {}
  void SendOrderReply(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnMessagesViewed() override {}
  void FlashTray(bool) override {}
  void OnMainDlgFinalMessage() override {}
  void ShowSelectSupportDlg(HWND, const ZTOperateInfo&, const std::wstring&) override {}
  int CountVisibleChatWindows() override { return 0; }
  void OnConnectFailed(const std::wstring&, uint16_t) override {}
  HWND GetChatFrameWindow() override { return nullptr; }
};

}  // namespace mainkit
