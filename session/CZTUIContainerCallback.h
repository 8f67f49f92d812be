// The two directions between the support hub and its user-interface controller: what the
// controller asks of the hub (CZTUIContainerCallback) and what the hub tells the controller
// (CZTUIContainerInterface). The controller lives in a higher layer and is handed to the hub.
//
// Threads: main thread only, both ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

class CZTMainDlgInterface;
class CZTSessionWindows;
class CZTSupportDialogs;
struct ZTOperateInfo;
struct ZTWaitUserInfo;

class CZTUIContainerCallback {
 public:
  virtual ~CZTUIContainerCallback() = default;
  // True when a session with the peer is open already (brought to the front when activate).
  virtual bool FindOpenSession(const std::wstring& peer, bool activate) = 0;
  virtual void Login(const std::wstring& account, const std::wstring& password) = 0;
  virtual void CancelLogin() = 0;
  // An outgoing session to a customer or colleague; outIndex receives the chat stream's index.
  virtual bool ConnectTo(const std::wstring& peer, const std::wstring& proxy, ZTOperateInfo* operateRecord,
                         uint16_t* outIndex, const ZTWaitUserInfo* serviceRecord, bool flag) = 0;
  virtual void CancelConnect(const std::wstring& peer, const std::wstring& proxy, uint16_t index) = 0;
  virtual void ShowChatOf(const std::wstring& peer, uint16_t index) = 0;
  virtual void SaveAndSendNotification(const std::wstring& peer, const std::wstring& title,
                                       const std::wstring& content, const std::wstring& datetime) = 0;
  virtual void SendAnswerQuestion(const std::wstring& peer, const std::wstring& question) = 0;
  virtual void SendOrderReply(const std::wstring& id, const std::wstring& peer, const std::wstring& action) = 0;
  virtual void SendAskOperate(const std::wstring& peer, const ZTOperateInfo& operateRecord,
                              const std::wstring& datetime, int flag) = 0;
  virtual void SendReplyOperate(bool accept, const std::wstring& peer, const ZTOperateInfo& operateRecord,
                                const std::wstring& datetime) = 0;
  // reason 5: a new instance of the program signs in again while this one exits.
  virtual void Relogin(int reason) = 0;
  virtual void OnUIFinalMessage() = 0;
  virtual void RequestToken() = 0;
  virtual void RequestParentCompanySupports() = 0;
  virtual void RequestRecordList(const std::wstring& companyId) = 0;
  virtual void PlayRecording(const std::wstring& path) = 0;
  virtual void UploadAppraiseRecord(const std::wstring& record) = 0;
  virtual void ActivateChat(const std::wstring& peer, uint16_t index) = 0;
  virtual int CountVisibleChatWindows() = 0;
};

class CZTUIContainerInterface {
 public:
  virtual ~CZTUIContainerInterface() = default;
  virtual bool Init(HINSTANCE instance, CZTUIContainerCallback* hub) = 0;
  // The hub is done with the controller; it is deleted right after.
  virtual void Release() = 0;
  virtual HWND GetMainWindow() = 0;
  virtual bool IsShowingLoginDialog() = 0;
  virtual void ShowMainOrLoginWindow() = 0;
  // A message box over the controller's current window.
  virtual void ShowMessage(const std::wstring& text) = 0;
  virtual void OnLoginFailed() = 0;
  // The service types could not be fetched: the login dialog starts over.
  virtual void ResetLogin() = 0;
  virtual void CreateMainDialog() = 0;
  virtual void OnTunnelLoginResult(bool ok) = 0;
  virtual void OnOffline() = 0;
  virtual void OnKickout() = 0;
  virtual void CloseDialogs(bool relogin) = 0;
  virtual void OnWaitingAccept() = 0;
  virtual void ForwardToUserList() = 0;
  virtual void OnOpenManagementPage(const std::wstring& token, const std::wstring& value1,
                                    const std::wstring& value2) = 0;
  virtual void SetOwnCompanySupports(const std::vector<std::wstring>& items) = 0;
  virtual void SetParentCompanySupports(const std::vector<std::wstring>& items) = 0;

  // The course of support sessions (harmless defaults: a controller names what it shows).
  // The main window once it exists, else null.
  virtual CZTMainDlgInterface* GetMainDlg() { return nullptr; }
  // The makers of the sessions' windows and dialogs, asked once after Init (null: none).
  virtual CZTSessionWindows* GetSessionWindows() { return nullptr; }
  virtual CZTSupportDialogs* GetSupportDialogs() { return nullptr; }
  virtual void OnConnected(const std::string& /*peer*/, const std::string& /*proxy*/) {}
  virtual void OnConnectRefused() {}
  virtual void OnVncSocketOpened(bool /*showChat*/, const std::string& /*peer*/, uint8_t /*index*/) {}
  virtual void OnVncSocketClosed(bool /*showChat*/, const std::string& /*peer*/, uint8_t /*index*/) {}
  virtual void OnChatSocketClosed(bool /*showChat*/, const std::string& /*peer*/, uint16_t /*index*/,
                                  bool /*firstPacketSeen*/) {}
  virtual void ShowSelectSupportDlg(const std::wstring& /*target*/, const ZTOperateInfo& /*record*/,
                                    const std::wstring& /*loginName*/) {}
  virtual bool AddContinueServiceRequest(const std::string& /*peer*/, const ZTOperateInfo& /*record*/,
                                         const std::wstring& /*dateTime*/) {
    return false;
  }
  virtual void ForwardOperateToOwner(const std::wstring& /*target*/, uint16_t /*socketIndex*/) {}
};
