// The hub with a user interface: it owns the user-interface controller, answers the requests
// the controller makes of the hub and tells the controller of the tunnel login, offline spells,
// kick-outs and the exit.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "session/CZTContainer.h"
#include "session/CZTUIContainerCallback.h"

// Messages of the hidden window from other processes, and its own after their copy-data.
constexpr UINT kMsgStartLink = 2231;        // after copy-data 2231: a second start's link
constexpr UINT kMsgLauncherLink = 2232;     // after copy-data 2232: the launcher's link
constexpr UINT kMsgHideTicketCount = 2239;  // the ticket notice was read
constexpr UINT kMsgTicketNotice = 2240;
constexpr UINT kMsgSdkNotify = 5524;  // the SDK caller wrote item CommandParam
// Copy-data kinds besides the second start's command line (2231).
constexpr ULONG_PTR kCopyDataLauncherLink = 2232;
constexpr ULONG_PTR kCopyDataIgnored = 2233;
constexpr ULONG_PTR kCopyDataOpenTicket = 2234;
// Result codes of an SDK "connect", recorded for the customer in item ConnectionStatus.
constexpr int kSdkStatusConnecting = 1;
constexpr int kSdkStatusBadId = 5;
constexpr int kSdkStatusNotSignedIn = 6;
constexpr int kSdkStatusFailed = 7;

class CZTContainerWithUI : public CZTContainer, public CZTUIContainerCallback {
 public:
  using CZTContainer::CZTContainer;

  // The controller that StartUI initialises; without one the hub runs headless.
  void SetUI(std::unique_ptr<CZTUIContainerInterface> ui) { m_ui = std::move(ui); }
  CZTUIContainerInterface* GetUI() const { return m_ui.get(); }
  // The peer protocol, for the main window's lists and sends; null before the start.
  CZTUdpContainer* GetUdpContainer() const { return m_udpContainer; }

  // Init of the hidden window, then the controller's Init.
  bool StartUI(HINSTANCE instance, const wchar_t* name);

  bool PreTranslateMessage(MSG* msg) override;
  void Shutdown() override;
  bool OnTunnelLoginResult(bool ok) override;
  void OnTunnelOffline() override;
  void OnKickedOut() override;
  void CheckExit(bool relogin) override;
  void OnStreamFirstPacket() override;
  void StopWebClients() override;
  // Copy-data, the self-posted start links, the notices and the SDK command; the rest goes on
  // to the hub core.
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // A ticket handed over by copy-data 2234 ("remote", "chat" or "callcenter").
  bool OpenTicket(const std::wstring& id, const std::wstring& extra, const std::wstring& type);

  // CZTUnitCallback.
  HWND GetMainWindow() override;
  void ShowMainWindowTip(const std::wstring& text) override;
  // A peer's clipboard text for the agent's clipboard; the same text again is not written.
  void OnClipboardText(const std::wstring& text) override;

  // CZTUIContainerCallback: the session requests answered here.
  bool FindOpenSession(const std::wstring& peer, bool activate) override;
  bool ConnectTo(const std::wstring& peer, const std::wstring& proxy, ZTOperateInfo* operateRecord,
                 uint16_t* outIndex, const ZTConnectUserInfo* connectRecord, bool flag) override;
  void CancelConnect(const std::wstring& peer, const std::wstring& proxy, uint16_t index) override;
  void ShowChatOf(const std::wstring& peer, uint16_t index) override;
  void SendAskOperate(const std::wstring& peer, const ZTOperateInfo& operateRecord, const std::wstring& datetime,
                      int flag) override;
  void SendReplyOperate(bool accept, const std::wstring& peer, const ZTOperateInfo& operateRecord,
                        const std::wstring& datetime) override;
  void OnUIFinalMessage() override;

 protected:
  void ReleaseUI(const wchar_t* logLine);
  void RegisterClipboardListener();
  void UnregisterClipboardListener();
  // The clipboard changed (WM_CLIPBOARDUPDATE): a new text, or the same text copied again after
  // a while, goes to every unit's party. A change whose sequence number was seen already only
  // marks the time.
  void OnClipboardUpdate();

 private:
  bool OnCopyData(const COPYDATASTRUCT* data);
  // The clipboard's wide text; false (with the reason logged) when there is none or it cannot be
  // read.
  bool ReadClipboardText(std::wstring& text);
  bool m_clipboardListening = false;
  void OnStartLink();
  // False when the link lacks the user name or password a sign-in needs.
  bool OnLauncherLink();
  void OnSdkCommand();
  // The ConnectionStatus code of an SDK "connect" to the customer.
  int SdkConnect(const std::wstring& customer);
  // The wParam of the start-link messages this window posts itself.
  WPARAM SelfPostToken();
  WPARAM m_selfPostToken = 0;

 protected:

  std::unique_ptr<CZTUIContainerInterface> m_ui;
  std::wstring m_clipboardText;
  DWORD m_clipboardTick = 0;
};
