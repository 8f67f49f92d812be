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
struct ZTConnectUserInfo;
struct ZTWaitUserInfo;
class ZTKeyValueMessage;

class CZTUIContainerCallback {
 public:
  virtual ~CZTUIContainerCallback() = default;
  // True when a session with the peer is open already (brought to the front when activate).
  virtual bool FindOpenSession(const std::wstring& peer, bool activate) = 0;
  virtual void Login(const std::wstring& account, const std::wstring& password) = 0;
  virtual void CancelLogin() = 0;
  // An outgoing session to a customer or colleague; outIndex receives the chat stream's index.
  // The connect record, when given, is what the session knows of the customer from the start.
  virtual bool ConnectTo(const std::wstring& peer, const std::wstring& proxy, ZTOperateInfo* operateRecord,
                         uint16_t* outIndex, const ZTConnectUserInfo* connectRecord, bool flag) = 0;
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
  virtual void UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) = 0;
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

  // The message loop's message before its dispatch: true when the controller's window library
  // consumed it (CPaintManagerUI::TranslateMessage).
  virtual bool TranslateMessage(MSG* /*msg*/) { return false; }

  // What other local processes ask for and what peers report. Each has a harmless default, so
  // that a controller names what it shows; the main window's part the controller hands on to its
  // main window (nothing while it has none).
  // A second start's link: connects to the customer; false when it did not.
  virtual bool ConnectByStartLink(const std::wstring& /*customerId*/, const std::wstring& /*customInfo*/) {
    return false;
  }
  // A launcher's "remote" link: true when it was used (connected or refused), false when it
  // waits for the connect running now; the start parameters then keep it, and the main window
  // takes it up when that connect ends.
  virtual bool ConnectForLink(const std::wstring& /*uniqueId*/, const std::wstring& /*connectToken*/, int /*flag*/,
                              const std::wstring& /*customInfo*/, const std::wstring& /*sessionId*/) {
    return true;
  }
  // The login dialog signs in with a launcher's user name and password.
  virtual void LoginWith(const std::wstring& /*userName*/, const std::wstring& /*password*/) {}
  virtual void HideTicketCount() {}
  // The tip in front of everything while a customer is handed over to this agent: empty text
  // shows it waiting, a result text shows the result for a few seconds, then it goes.
  virtual void ShowSwitchTip(const std::wstring& /*result*/) {}
  // Message 2240 of the hub's window, handed to the main window (which ignores it).
  virtual void OnHubMessage2240() {}
  virtual void OpenTicket(const std::wstring& /*id*/, const std::wstring& /*extra*/, bool /*callCenter*/) {}
  // Colleagues (agent peers) and customers of the peer protocol, for the main window's lists.
  virtual void OnPeerOnline(const std::string& /*peer*/, int /*state*/, bool /*mobile*/,
                            const std::wstring& /*location*/, const std::wstring& /*address*/) {}
  virtual void OnSupportOffline(const std::string& /*peer*/) {}
  virtual void OnPeerState(const std::string& /*peer*/, int /*state*/) {}
  virtual void OnUserOffline(const std::string& /*peer*/) {}
  // A colleague began or ended the service of a customer.
  virtual void OnPeerBeginService(const std::string& /*peer*/, const std::wstring& /*customer*/) {}
  virtual void OnPeerEndService(const std::string& /*peer*/, const std::wstring& /*customer*/) {}
  virtual void OnApplyVisit(const ZTKeyValueMessage& /*message*/) {}
  // The queue: the answers are filled in (count, maximum, tip; position -1: not queued).
  virtual void OnWaitInfo(const std::string& /*peer*/, int& /*count*/, int& /*maximum*/, std::wstring& /*tip*/) {}
  virtual void OnUserJoinQueue(const std::string& /*customer*/, const std::string& /*proxy*/,
                               const ZTWaitUserInfo& /*record*/, int& /*position*/, int& /*maximum*/,
                               std::wstring& /*tip*/) {}
  virtual void OnUserQuitQueue(const std::string& /*customer*/, const std::wstring& /*supportId*/,
                               const std::wstring& /*companyId*/) {}
  // A colleague asks to continue a customer's service, or answers that question; chatWindow is
  // the chat window of the session concerned (null without one).
  virtual void OnAskContinueService(const std::string& /*peer*/, const std::wstring& /*title*/,
                                    const ZTOperateInfo& /*record*/, const std::wstring& /*datetime*/,
                                    HWND /*chatWindow*/) {}
  virtual void OnContinueServiceAnswer(HWND /*chatWindow*/, bool /*accept*/, const std::string& /*peer*/,
                                       const std::wstring& /*title*/, const ZTOperateInfo& /*record*/,
                                       const std::wstring& /*datetime*/) {}
  virtual void OnAskService(const std::string& /*peer*/, const ZTKeyValueMessage& /*message*/) {}
  virtual void ShowClientNotify(const std::string& /*peer*/, const std::wstring& /*senderName*/,
                                const std::wstring& /*title*/, const std::wstring& /*content*/,
                                const std::wstring& /*datetime*/) {}
  virtual void OnCommitQuestion() {}
  virtual void OnOrderAnswered(const std::string& /*peer*/, const std::wstring& /*id*/, const std::wstring& /*action*/,
                               const std::wstring& /*reason*/) {}
  virtual void OnDealBill(const std::wstring& /*customer*/, const std::wstring& /*proxy*/) {}
  virtual void OnCancelRemoteBill(const std::wstring& /*customer*/, const std::wstring& /*proxy*/) {}
  virtual void OnDealUserApply(const ZTKeyValueMessage& /*message*/) {}
  virtual void OnNewOrder(const std::wstring& /*id*/) {}
  // An order the peers never acknowledged.
  virtual void OnServerEvent(const std::wstring& /*id*/) {}
  virtual void OnTaskCount(const std::string& /*peer*/, int /*count*/) {}
  // Appraisals: false when this one (peer and chat index) was shown already.
  virtual bool AddShownAppraisal(const std::string& /*peer*/, uint16_t /*index*/) { return true; }
  virtual void ShowAppraiseDlg(const std::string& /*peer*/, uint16_t /*index*/, const ZTKeyValueMessage& /*values*/) {}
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
  virtual void ShowSelectSupportDlg(const std::wstring& /*target*/, const ZTOperateInfo& /*record*/,
                                    const std::wstring& /*loginName*/) {}
  // Connection progress of a connect by ID, for the progress window. A controller without one
  // ignores them.
  virtual void OnConnectRefused() {}
  virtual void OnConnected(const std::wstring& /*peer*/, const std::wstring& /*proxy*/) {}
  virtual void OnVncSocketOpened(const std::wstring& /*peer*/, uint16_t /*index*/) {}
  virtual void OnVncSocketClosed(const std::wstring& /*peer*/, uint16_t /*index*/) {}
  // closing: the chat stream's unit ends with it.
  virtual void OnChatSocketClosed(const std::wstring& /*peer*/, uint16_t /*index*/, bool /*closing*/) {}
  // A customer chats with the agent: a notice, once per message time.
  virtual void ShowChatNotify(const std::wstring& /*customer*/, const std::wstring& /*name*/, uint16_t /*index*/,
                              const std::wstring& /*messageTime*/) {}
  // This agent hands a service over: false when the request was handled before; the last one
  // is then sent to the colleague (target) on the stream of that index.
  virtual bool AddContinueServiceRequest(const std::wstring& /*first*/, const ZTOperateInfo& /*record*/,
                                         const std::wstring& /*second*/) {
    return false;
  }
  virtual void ForwardOperateToOwner(const std::wstring& /*target*/, uint16_t /*index*/) {}
};
