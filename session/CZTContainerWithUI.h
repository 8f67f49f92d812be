// The hub with a user interface: it owns the user-interface controller, answers the requests
// the controller makes of the hub and tells the controller of the tunnel login, offline spells,
// kick-outs and the exit.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "session/CZTContainer.h"
#include "session/CZTUIContainerCallback.h"

class CZTContainerWithUI : public CZTContainer, public CZTUIContainerCallback {
 public:
  using CZTContainer::CZTContainer;

  // The controller that StartUI initialises; without one the hub runs headless.
  void SetUI(std::unique_ptr<CZTUIContainerInterface> ui) { m_ui = std::move(ui); }
  CZTUIContainerInterface* GetUI() const { return m_ui.get(); }

  // Init of the hidden window, then the controller's Init.
  bool StartUI(HINSTANCE instance, const wchar_t* name);

  void Shutdown() override;
  bool OnTunnelLoginResult(bool ok) override;
  void OnTunnelOffline() override;
  void OnKickedOut() override;
  void CheckExit(bool relogin) override;
  void OnStreamFirstPacket() override;
  void StopWebClients() override;

  // CZTUnitCallback.
  HWND GetMainWindow() override;
  void ShowMainWindowTip(const std::wstring& text) override;

  // CZTUIContainerCallback: the session requests answered here.
  bool FindOpenSession(const std::wstring& peer, bool activate) override;
  bool ConnectTo(const std::wstring& peer, const std::wstring& proxy, ZTOperateInfo* operateRecord,
                 uint16_t* outIndex, const ZTWaitUserInfo* serviceRecord, bool flag) override;
  void CancelConnect(const std::wstring& peer, const std::wstring& proxy, uint16_t index) override;
  void ShowChatOf(const std::wstring& peer, uint16_t index) override;
  void SendAskOperate(const std::wstring& peer, const ZTOperateInfo& operateRecord, const std::wstring& datetime,
                      int flag) override;
  void SendReplyOperate(bool accept, const std::wstring& peer, const ZTOperateInfo& operateRecord,
                        const std::wstring& datetime) override;
  void OnUIFinalMessage() override;

 protected:
  void ReleaseUI(const wchar_t* logLine);

  std::unique_ptr<CZTUIContainerInterface> m_ui;
};
