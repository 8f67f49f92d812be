// The support hub: the one hub of an agentdesk process. For now it starts the transport, signs in
// to the tunnel with the account of the last sign-in ([Main] uniqueid), takes over the command
// lines that later starts of the program hand over, and makes a support unit for every chat
// stream a party opens. The web sign-in, the user interface and the peer events come with the
// rest of the support hub.
//
// Threads: main thread, but for the callbacks CZTContainer names.
#pragma once

#include <memory>

#include "session/CZTContainer.h"
#include "session/CZTNotifyDatabase.h"

class CZTSupportContainer : public CZTContainer {
 public:
  explicit CZTSupportContainer(ZTSessionClock* clock = nullptr);
  ~CZTSupportContainer() override;

  // The transport, the hidden window and the tunnel login; false ends the program.
  bool Start(HINSTANCE instance);
  // After idleExitMs without a hand-over and with no unit, the hub exits (demonstrations).
  void SetIdleExit(DWORD idleExitMs) { m_idleExitMs = idleExitMs; }

  void Shutdown() override;
  void RequestExit(bool relogin) override;
  CZTUnit* CreateUnit(bool outgoing, CZTUnit** out) override;
  void OnUnitReleased() override {}
  void OnStreamFirstPacket() override {}
  void StopWebClients() override {}
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  CZTNotifyDatabase& GetNotifyDatabase() { return m_notify; }

  HWND GetMainWindow() override { return nullptr; }
  void ShowMainWindowTip(const std::wstring& text) override;
  void OnClipboardText(const std::wstring&) override {}

  // Peer events: not acted on yet.
  void OnPeerOnline(const std::string&, int, bool, const std::wstring&, const std::wstring&) override {}
  void OnSupportOffline(const std::string&) override {}
  void OnSupportTimedOut(const std::string&) override {}
  void OnPeerState(const std::string&, int) override {}
  void OnUserOffline(const std::string&) override {}
  void OnWaitInfoReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitServiceReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitInfoFromSupport(const std::string&, int, bool, const std::wstring&, int) override {}
  void OnBeginService(const std::string&, const std::wstring&) override {}
  void OnEndService(const std::string&, const std::wstring&) override {}
  void OnAskOperate(const std::string&, const std::wstring&, const ZTOperateInfo&, const std::wstring&,
                    int) override {}
  void OnReplyOperate(const std::string&, bool, const std::wstring&, const ZTOperateInfo&,
                      const std::wstring&) override {}
  void OnApplyVisit(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitInfo(const std::string&, int&, int&, std::wstring&) override {}
  void OnUserJoinQueue(const std::string&, const std::string&, const ZTWaitUserInfo&, int&, int&,
                       std::wstring&) override {}
  void OnUserQuitQueue(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnUrgeService(const std::string&, const ZTKeyValueMessage&) override {}
  void OnAppraiseService(const std::string&, uint16_t, const ZTKeyValueMessage&) override {}
  void OnNotifyClient(const std::string&, const std::wstring&, const std::wstring&, const std::wstring&,
                      const std::wstring&) override {}
  void OnNotifyReceipt(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnSwitchSupportOk(const std::string&, uint16_t) override {}
  void OnAnswerQuestion(const std::string&, const std::wstring&) override {}
  void OnCommitQuestion(const std::string&, const ZTKeyValueMessage&) override {}
  void OnApplyVisitReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnMessage(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnOrderAnswered(const std::string&, const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void OnDealBill(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnCancelRemoteBill(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnDealUserApply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnNewOrder(const std::string&, const std::wstring&) override {}
  void OnReliableDropped(const std::string&, const std::wstring&) override {}
  int GetTaskCount() override { return 0; }
  void OnTaskCountReply(const std::string&, int) override {}

 private:
  void RestartIdleTimer();

  std::unique_ptr<CZTSocketContainer> m_socketStore;
  std::unique_ptr<CZTUdpContainer> m_udpStore;
  CZTNotifyDatabase m_notify;
  DWORD m_idleExitMs = 0;
};
