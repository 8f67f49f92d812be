// The support hub: the one hub of an agentdesk process. It starts the transport and the web
// API client, signs the agent in on the web (login and settings, then the service types) and
// then to the tunnel, publishes the program state for outside callers, takes over the command
// lines that later starts of the program hand over, makes a support unit for every chat stream
// a party opens, and logs out of the web and the tunnel at the exit. Run without a user
// interface, it signs in to the tunnel with the account of the last sign-in ([Main] uniqueid).
//
// Threads: main thread, but for the callbacks CZTContainer names.
#pragma once

#include <memory>
#include <vector>

#include <map>

#include "session/CZTContainerWithUI.h"
#include "session/CZTMainDlgInterface.h"
#include "session/CZTNotifyDatabase.h"
#include "session/CZTSupportUnitCallback.h"
#include "webapi/CZTInteractToWebByConnection.h"
#include "webapi/CZTInteractToCustomWebByContainer.h"
#include "webapi/CZTInteractToWebByContainer.h"

class CZTSupportContainer : public CZTContainerWithUI,
                            public CZTInteractToWebByContainerCallback,
                            public CZTSupportUnitCallback {
 public:
  explicit CZTSupportContainer(ZTSessionClock* clock = nullptr);
  ~CZTSupportContainer() override;

  // The transport, the web API client, the hidden window and the user interface; false ends
  // the program.
  bool Start(HINSTANCE instance);
  // After idleExitMs without a hand-over and with no unit, the hub exits (demonstrations).
  void SetIdleExit(DWORD idleExitMs) { m_idleExitMs = idleExitMs; }
  // The deployment's own web API host ("name" or "name:port"), used when no API server is set or
  // the set one does not resolve; [main] CurrAddr and CurrPort by default.
  void SetBuiltInApiHost(const std::wstring& host) { m_builtInApiHost = host; }
  // The customer's own server ("name" or "name:port"); [main] CustomServer by default.
  void SetCustomServerHost(const std::wstring& host) { m_customServerHost = host; }
  const std::vector<ZTServiceChargeInfo>& GetServices() const { return m_services; }
  CZTInteractToWeb* GetVendorWebClient() const { return m_webA; }
  // The request builder on the customer's own server; null before the start.
  CZTInteractToCustomWebByContainer* GetCustomWebBuilder() const { return m_byCustom.get(); }

  void Shutdown() override;
  void RequestExit(bool relogin) override;
  CZTUnit* CreateUnit(bool outgoing, CZTUnit** out) override;
  void OnUnitReleased() override {}
  void StopWebClients() override;
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  CZTNotifyDatabase& GetNotifyDatabase() { return m_notify; }
  CZTInteractToWebByConnection* GetLastingRequests() override { return m_lastingRequests.get(); }
  // The dialogs support units open (the user interface gives them; none: no dialogs).
  void SetSupportDialogs(CZTSupportDialogs* dialogs) { m_supportDialogs = dialogs; }

  // CZTSupportUnitCallback: what support units report, handed on to the main window, the user
  // interface, the peer protocol and the web.
  void AddSessionRow(const std::string& peer, const std::wstring& customId, uint16_t chatIndex) override;
  void RemoveSessionRow(const std::string& peer, uint16_t chatIndex) override;
  void FindUserNames(const std::string& peer, std::wstring& company, std::wstring& computer) override;
  void OnCreatingSession() override;
  void ResetConnectArea() override;
  void ConnectToProxyChild(const std::string& childId, const std::string& proxyPeer) override;
  void OnWaitAccept(const std::string& peer) override;
  void OnChatAccepted(const std::string& peer, const std::string& proxyId) override;
  void OnConnectRefused() override;
  void OnBeginService(const std::wstring& ownAccount, const std::string& peer) override;
  void OnEndService(const std::wstring& ownAccount, const std::string& peer) override;
  bool CheckUserAllowed(const std::string& peer, const std::wstring& a, const std::wstring& b,
                        const std::wstring& c) override;
  void UpdateContactInfo(const std::string& peer, const std::wstring& company, const std::wstring& computer,
                         const std::wstring& contact, const std::wstring& phone) override;
  void UploadProblemRecord(const std::wstring& userCustomInfo, const std::wstring& startTime,
                           const std::wstring& endTime, const std::wstring& problem,
                           const std::wstring& sessionId) override;
  std::wstring GetCustomerGroup(const std::string& peer) override;
  void GetCustomerField(const std::string& peer, std::wstring& value) override;
  void OnCustomerSessionStarted(const std::string& peer) override;
  void ShowSelectSupportDlg(const std::wstring& target, const ZTOperateInfo& record) override;
  bool AddContinueServiceRequest(const std::string& peer, const ZTOperateInfo& record,
                                 const std::wstring& dateTime) override;
  void ForwardOperateToOwner(const std::wstring& target, uint16_t socketIndex) override;
  void OnSwitchAccepted() override;
  void SendSwitchSupportOk(const ZTOperateInfo& record) override;
  bool ConnectForHandOver(const std::wstring& peer, const std::wstring& proxy, const ZTOperateInfo& record) override;
  HWND GetMainWindow() override;
  int GetUnitCount() override;
  void RaiseViewer(const std::string& peer) override;
  void UploadChatRecord(const std::string& peer, const std::wstring& userCustomInfo, double chatStartTime) override;
  void OnCompanyAdded(const std::wstring& id, const std::wstring& name) override;
  // The hand-over tip of the user interface.
  void ShowSwitchWaitDlg() override;
  void ShowSwitchSucceeded(const std::wstring& text) override;

  // CZTUnitCallback: the base's action, then the user interface is told.
  void OnVncSocketOpened(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnVncSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnChatSocketClosed(CZTUnitBase* unit, CZTJingleSocket* stream) override;
  void OnUnitFinalMessage(const std::string& peer, uint16_t chatIndex) override;

  // CZTUIContainerCallback: sign-in.
  void Login(const std::wstring& account, const std::wstring& password) override;
  void CancelLogin() override;
  void Relogin(int reason) override;
  // The other requests of the user interface.
  void SaveAndSendNotification(const std::wstring& peer, const std::wstring& title, const std::wstring& content,
                               const std::wstring& datetime) override;
  void SendAnswerQuestion(const std::wstring& peer, const std::wstring& question) override;
  void SendOrderReply(const std::wstring& id, const std::wstring& peer, const std::wstring& action) override;
  void RequestToken() override;
  void RequestParentCompanySupports() override;
  void RequestRecordList(const std::wstring& companyId) override;
  void PlayRecording(const std::wstring& path) override;
  void UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) override;
  void ActivateChat(const std::wstring& peer, uint16_t index) override;
  int CountVisibleChatWindows() override;

  // CZTInteractToWebByContainerCallback.
  void OnWebLogin(bool ok, int seq, const ZTWebItems& items) override;
  void OnSupportSetting(bool ok, const ZTWebItems& items) override;
  void OnFreeColumn(bool ok, const ZTWebItems& items) override;
  void OnWebLogout(bool ok) override;
  void OnServiceList(bool ok, int seq, const ZTWebItems& items) override;
  void OnUpdateStatus() override {}
  void OnToken(bool ok, const std::wstring& token, const std::wstring& value1, const std::wstring& value2) override;
  void OnParentCompany(bool ok, const ZTWebItems& items) override;
  void OnRecordList(bool ok, const ZTWebItems& items) override;
  void OnApiServer(bool ok, const ZTWebItems& items) override;
  void OnUploadResult(int requestNumber) override;

  // Peer events: handed on to the user interface (and its main window); notifications and
  // appraisals have their own course.
  void OnPeerOnline(const std::string& peer, int state, bool mobile, const std::wstring& location,
                    const std::wstring& address) override;
  void OnSupportOffline(const std::string& peer) override;
  void OnSupportTimedOut(const std::string& peer) override;
  void OnPeerState(const std::string& peer, int state) override;
  void OnUserOffline(const std::string& peer) override;
  void OnWaitInfoReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitServiceReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnWaitInfoFromSupport(const std::string&, int, bool, const std::wstring&, int) override {}
  void OnBeginService(const std::string& peer, const std::wstring& customer) override;
  void OnEndService(const std::string& peer, const std::wstring& customer) override;
  void OnAskOperate(const std::string& peer, const std::wstring& title, const ZTOperateInfo& record,
                    const std::wstring& datetime, int flag) override;
  void OnReplyOperate(const std::string& peer, bool accept, const std::wstring& title, const ZTOperateInfo& record,
                      const std::wstring& datetime) override;
  void OnApplyVisit(const std::string& peer, const ZTKeyValueMessage& message) override;
  void OnWaitInfo(const std::string& peer, int& count, int& maximum, std::wstring& tip) override;
  void OnUserJoinQueue(const std::string& customer, const std::string& proxy, const ZTWaitUserInfo& record,
                       int& position, int& maximum, std::wstring& tip) override;
  void OnUserQuitQueue(const std::string& customer, const std::wstring& supportId,
                       const std::wstring& companyId) override;
  void OnUrgeService(const std::string& peer, const ZTKeyValueMessage& message) override;
  void OnAppraiseService(const std::string& peer, uint16_t socketIndex, const ZTKeyValueMessage& message) override;
  void OnNotifyClient(const std::string& peer, const std::wstring& senderName, const std::wstring& title,
                      const std::wstring& content, const std::wstring& datetime) override;
  void OnNotifyReceipt(const std::string& peer, const std::wstring& title, const std::wstring& datetime) override;
  void OnSwitchSupportOk(const std::string& peer, uint16_t socketIndex) override;
  void OnAnswerQuestion(const std::string&, const std::wstring&) override {}
  void OnCommitQuestion(const std::string& peer, const ZTKeyValueMessage& message) override;
  void OnApplyVisitReply(const std::string&, const ZTKeyValueMessage&) override {}
  void OnMessage(const std::string&, const std::wstring&, const std::wstring&) override {}
  void OnOrderAnswered(const std::string& peer, const std::wstring& id, const std::wstring& action,
                       const std::wstring& reason) override;
  void OnDealBill(const std::string& peer, const std::wstring& customer, const std::wstring& proxy) override;
  void OnCancelRemoteBill(const std::string& peer, const std::wstring& customer, const std::wstring& proxy) override;
  void OnDealUserApply(const std::string& peer, const ZTKeyValueMessage& message) override;
  void OnNewOrder(const std::string& peer, const std::wstring& id) override;
  void OnReliableDropped(const std::string& peer, const std::wstring& id) override;
  int GetTaskCount() override;
  void OnTaskCountReply(const std::string& peer, int count) override;

  // Notifications stored and not yet confirmed by their customers.
  int GetUnreadNotifications() const { return m_unreadNotifications; }
  // A support unit accepted a colleague's chat: the user interface gives notice of it.
  void OnColleagueChat(const std::wstring& account, const std::wstring& realName, uint16_t socketIndex,
                       const std::wstring& datetime);

 private:
  void RestartIdleTimer();
  // The sign-in's web steps end: state 4 with the reason, the user interface told once.
  void FailLogin(const std::wstring& logLine, const std::wstring& reason, const std::wstring& message);
  // Both first replies are in: the login name is published and the service types requested.
  void RequestServicesWhenReady();
  // The peer protocol speaks for the signed-in account.
  void UseAccount(const std::wstring& account);
  void RequestApiServer(const std::wstring& vendorId);
  std::wstring ChooseApiHost();
  std::wstring BuiltInApiHost() const;
  bool ShowsLoginDialog() const { return m_ui && m_ui->IsShowingLoginDialog(); }
  CZTMainDlgInterface* MainDlg() const { return m_ui ? m_ui->GetMainDlg() : nullptr; }
  // The stored notifications of a peer that came online are sent again (they stay stored until
  // the peer confirms each).
  void SendPendingNotifications(const std::string& peer);
  // The chat window of the unit of (peer, index); null without one.
  HWND ChatWindowOf(const std::string& peer, uint16_t index);

 protected:
  // Starts the program again with " -relogin"; tests watch it.
  virtual void StartReloginCopy();
  // An appraisal of a running session: the session takes it (shown now or after its
  // after-service window).
  virtual void HandAppraisalToUnit(CZTUnit* unit, const std::string& peer, uint16_t index,
                                   const ZTKeyValueMessage& values);

 private:
  std::unique_ptr<CZTSocketContainer> m_socketStore;
  std::unique_ptr<CZTUdpContainer> m_udpStore;
  std::unique_ptr<CZTInteractToWeb> m_webStore;
  std::unique_ptr<CZTInteractToWebByContainer> m_byContainer;
  // A session's last requests (its ticket's end reply), which its unit does not live to see.
  std::unique_ptr<CZTInteractToWebByConnection> m_lastingRequests;
  // The customer server's replies: its upload results are told apart from the vendor API's.
  class CustomWebReplies : public CZTInteractToCustomWebByContainerCallback {
   public:
    explicit CustomWebReplies(CZTSupportContainer& hub) : m_hub(hub) {}
    void OnUploadResult(int requestNumber) override { m_hub.OnCustomUploadResult(requestNumber); }

   private:
    CZTSupportContainer& m_hub;
  };
  // The customer server took the chat lines of that upload: its end-record mark moves on.
  void OnCustomUploadResult(int requestNumber);
  // After each of the two sign-in replies: the chat lines newer than the last one the server
  // took are sent (once the sign-in knows that chat records are uploaded).
  void UploadChatRecordsSince();
  // The web API server's time, kept process-wide for the server-corrected times (ZTServerClock).
  void FetchServerTime();
  CustomWebReplies m_customReplies{*this};
  std::unique_ptr<CZTInteractToWeb> m_webBStore;
  std::unique_ptr<CZTInteractToCustomWebByContainer> m_byCustom;
  std::vector<ZTServiceChargeInfo> m_services;
  std::wstring m_builtInApiHost;
  std::wstring m_customServerHost;
  std::string m_udpAccount;
  uint32_t m_loginSeq = 0;
  bool m_loginReplied = false;
  bool m_servicesReceived = false;
  bool m_settingsReceived = false;
  bool m_servicesRequested = false;
  bool m_loginFailureShown = false;
  bool m_webSignedIn = false;
  CZTNotifyDatabase m_notify;
  int m_unreadNotifications = 0;
  DWORD m_idleExitMs = 0;
  CZTSupportDialogs* m_supportDialogs = nullptr;
  // Chat-record uploads of ended sessions: request number to the end-record text stored when
  // the upload succeeds.
  int m_uploadCount = 0;
  std::map<int, std::wstring> m_pendingUploads;
};
