// The support session on one chat stream: the agent's side of a session with a customer's program
// or a colleague (an account beginning with "f"). It opens the session: the version exchange, the
// chat request and its answers (acceptance by the customer's user, refusal, the connect password,
// the customer-side extension files), then the party's chat window; and it carries the common
// unit protocol. A session with a customer reports its steps to the support hub.
//
// Phases follow from the members: connecting (no first packet), negotiating (no chat window),
// serving (chat window open), remote (remote-view stream open), closing (delete requested).
// Deletion waits for the connect-password dialog, so the dialog never outlives its unit.
//
// During the service the agent asks for free and paid services, charges and deposits; the
// customer's program answers, and a remote request of the customer's user is put to the agent.
// Either side may end the service.
//
// Names of extension files that the customer asks for end up in paths: only plain file names of
// the "user_extension" folder are sent; others are refused with a log line. Money is the agent's:
// the price of a charge and the sum of a deposit are those the agent asked for, never figures
// from the customer's answer (a differing figure is logged).
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/CZTNotifyDatabase.h"
#include "session/CZTSaveUserInfoDlgCallback.h"
#include "session/CZTSessionDlgCallbacks.h"
#include "session/CZTSupportChatDlgCallback.h"
#include "session/CZTSupportUnitCallback.h"
#include "session/CZTUnit.h"
#include "session/ZTConnectUserInfo.h"
#include "transport/ZTOperateInfo.h"
#include "webapi/CZTInteractToCRM.h"
#include "webapi/CZTInteractToWebByConnection.h"

// The chat window and the after-service window each ask for a customer's binding by an operation
// of the same name, and only the after-service window's is refused in CRM mode: each window's
// call comes here apart, to the unit's BindCustomer.
class CZTChatWindowBinding : public CZTSupportChatDlgCallback {
 public:
  void BindingUser(int value, const std::wstring& userId, const std::wstring& mobile) final {
    BindCustomer(value, userId, mobile, false);
  }

 protected:
  virtual void BindCustomer(int value, const std::wstring& userId, const std::wstring& mobile,
                            bool fromAfterService) = 0;
};

class CZTAfterServiceBinding : public CZTSaveUserInfoDlgCallback {
 public:
  void BindingUser(int value, const std::wstring& userId, const std::wstring& mobile) final {
    BindCustomer(value, userId, mobile, true);
  }

 protected:
  virtual void BindCustomer(int value, const std::wstring& userId, const std::wstring& mobile,
                            bool fromAfterService) = 0;
};

// Hand-over, the session's web flow and the callbacks of its windows are in
// support_unit_handover.cpp, support_unit_webflow.cpp and support_unit_dialogs.cpp.
class CZTSupportUnit : public CZTUnit,
                       public CZTInteractToWebByConnection,
                       public CZTSelectProxyChildDlgCallback,
                       public CZTInputPasswordDlgOwner,
                       public CZTAfterServiceBinding,
                       public CZTAppraiseDlgCallback,
                       public CZTChatWindowBinding,
                       public CZTInteractToCRMCallback,
                       public CZTRemoteNotifyDlgOwner {
 public:
  // The connect-password timer.
  static constexpr UINT_PTR kPasswordTimerId = 3;
  static constexpr UINT kPasswordTimerMs = 15000;
  // The one-shot timer after which the customer's record is fetched (GetClientInfo).
  static constexpr UINT_PTR kClientInfoTimerId = 2000;
  static constexpr UINT kClientInfoTimerMs = 2500;
  // Caller ids of the unit's message boxes.
  static constexpr int kRemoteRequestBox = 0;
  static constexpr int kDeleteBox = 1;
  static constexpr int kCloseChatBox = 2;

  // supportOwner: the support hub (may be null; its calls are then skipped).
  CZTSupportUnit(bool outgoing, CZTContainer* hub, CZTUnitCallback* owner,
                 CZTSupportUnitCallback* supportOwner = nullptr);
  ~CZTSupportUnit() override;

  // The support hub and its dialogs; either may be null (their calls are then skipped).
  void SetSupportCallback(CZTSupportUnitCallback* callback) { m_supportCallback = callback; }
  void SetSupportDialogs(CZTSupportDialogs* dialogs) { m_dialogs = dialogs; }
  void SetConnectUserInfo(const ZTConnectUserInfo& info);
  // The hand-over record of an outgoing hand-over connection.
  void SetOperateInfo(const ZTOperateInfo& record);
  void SetTicketId(const std::wstring& ticketId) { m_connectUserInfo.ticketId = ticketId; }

  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool IsChatWindowOpen() override { return m_chatDialog != nullptr; }
  void SetChatHeadRemote(bool on) override;
  void OnWebChatRecord(const Items& items) override;
  void SendClipboardText(const std::wstring& text) override;
  void OnViewerCommand(const std::wstring& command, const std::wstring& data) override;
  void OnVncSocketOpened() override;
  void OnVncSocketClosed() override;
  void OnMessageBoxResult(int callerId, bool ok) override;
  void HandleProtocolMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                             const std::string* data, bool& handled) override;
  void HandleSessionMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                            const std::string* data, bool& handled) override;
  void HandleServiceMessage(const std::wstring& text, const std::wstring& header, const Items& items,
                            const std::string* data, bool& handled) override;
  void OnChatImageSaved(const std::wstring& path, const std::wstring& position) override;
  void OnUnitTimer() override;
  void TryDelete(bool closeExtension) override;
  void OnFinalMessage() override;

  // The agent's requests from the chat window: a free or paid service, a charge, a deposit, the
  // end of the service, and remote control started or stopped.
  void RequestService(const ZTServiceChargeInfo& item) override;
  void AskPay(const ZTChargeItem& item) override;
  void SendPayDeposit(const std::wstring& money, const std::wstring& quantity, const std::wstring& sum) override;
  void SendEndService() override;
  bool StartRemote() override;
  void StopRemote() override;
  // The one-shot timer that fetches the customer's record (set when the service session was made).
  void StartClientInfoTimer();

  // CZTRemoteNotifyDlgOwner.
  void OnRemoteNotifyClose() override;
  void OnRemoteNotifyFinal() override;

  // CZTInteractToCRMCallback.
  void OnCrmResult(int result, int kind, int context, const std::string& text, const std::wstring& tag) override;

  // CZTInputPasswordDlgOwner.
  void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password) override;
  void OnPasswordCancelled() override;
  void OnInputPasswordDlgFinalMessage() override;

  bool IsOutgoing() const { return m_outgoing; }
  bool IsColleague() const { return m_peer.IsFPrefixedAccount(); }
  const std::wstring& GetCustomerSessionId() const { return m_customerSessionId; }
  const std::wstring& GetPeerProgramVersion() const { return m_peerProgramVersion; }
  double GetChatStartTime() const override { return m_chatStartTime; }
  CZTInputPasswordDlgInterface* GetPasswordDialog() const { return m_passwordDialog; }
  CZTRemoteNotifyDlgInterface* GetRemoteNotifyDialog() const { return m_remoteNotify; }
  const ZTOperateInfo* GetOperateInfo() const { return m_operateInfo.get(); }
  const ZTConnectUserInfo& GetConnectUserInfo() const { return m_connectUserInfo; }
  CZTInteractToCRM* GetCrmClient() const { return m_crmClient.get(); }

  // The pace of a web visitor's history forwarded to a colleague.
  static constexpr UINT_PTR kWebChatPaceTimerId = 2001;
  static constexpr UINT kWebChatPaceMs = 500;
  // Posted by the CRM client's worker when a CRM result is ready.
  static constexpr UINT kMsgCrmResultReady = 2132;
  // The largest customer picture fetched from a picture_url.
  static constexpr size_t kMaxPictureBytes = 1024 * 1024;

  const std::wstring& GetTicketId() const { return m_ticketId; }
  ZTConnectUserInfo& ConnectUserInfo() { return m_connectUserInfo; }
  bool HasCrmClient() const { return m_crmClient != nullptr; }
  // Web hosts a customer's picture_url may name (host or host:port); none: no picture is fetched.
  static void SetPictureHosts(const std::vector<std::wstring>& hosts);
  void OnAppraisalReceived(const ZTAppraisal& appraisal);
  // A ticket opened from the main window: its chat window on a unit without stream, whose lines
  // carry the ticket. False when the window cannot be made.
  bool OpenTicketChatWindow(const std::wstring& ticketId, const std::wstring& title);
  CZTSaveUserInfoDlgInterface* GetSaveUserInfoDialog() const { return m_saveUserInfoDialog.get(); }
  // Chat history lines still to be forwarded to the colleague.
  size_t PendingWebChatLines() const { return m_webChatQueue.size(); }
  // The service-view page address with its pass phrase masked, for the log.
  static std::wstring MaskServiceViewUrl(const std::wstring& url);
  // A CRM post body with names, mobile numbers and the query content masked, for the log.
  static std::wstring MaskCrmBody(const std::wstring& body);

  // CZTChatDlgCallback, as a support session handles it.
  void OnChatDialogCreated() override;
  void SaveRecordLine(int type, double time, const std::wstring& text, const std::vector<ZTChatLink>& links) override;
  void SaveRecord(int type, double time, const std::wstring& text, const std::wstring& fontText,
                  const std::vector<ZTChatImage>& pictures) override;
  void OnChatDialogClosed() override;

  // CZTSupportChatDlgCallback.
  void CloseSession() override;
  void DownloadPicture(const std::wstring& url) override;
  void ShowTimeInfo(const std::wstring& companyId, int value) override;
  void DeductUserService(const std::wstring& userId, const std::wstring& type, const std::wstring& content) override;
  void SearchCompanyName(const std::wstring& vendorId, const std::wstring& text) override;
  void AddUserCompanyName(const std::wstring& vendorId, const std::wstring& name, bool showToAll, int value) override;
  // Both windows' BindingUser; the after-service window's only outside CRM mode.
  void BindCustomer(int value, const std::wstring& userId, const std::wstring& mobile, bool fromAfterService) override;
  void RequestToken(int context) override;
  void CheckUserAllowed(const std::wstring& a, const std::wstring& b, const std::wstring& c) override;
  void SendShowUserExtension() override;
  void SwitchToColleague(const std::wstring& target) override;
  void AskSwitchSupport() override;
  void PlayRecording(const std::wstring& path) override;
  void ReplySwitchSupport(bool accept, const ZTOperateInfo& record) override;
  void RequestPayStatus() override;
  void GetSessionValue(const std::wstring& name, std::wstring& out) override;
  void CallExtension(const std::wstring& dll, const std::wstring& function, const std::wstring& inParam) override;
  void SendCustomAppraise(const std::wstring& url, int width, int height) override;
  void RecordUserConcurrent(const std::wstring& customerId, bool action) override;
  void StartRemoteAfterOverdueTip() override;
  void CloseAfterHandOver() override;
  void RaiseViewer() override;
  void OnCustomerSessionStarted() override;
  void SendDebugCommand(const std::wstring& text) override;
  void SaveContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& fixNumber,
                   const std::wstring& email, const std::wstring& remark, bool bind) override;
  void QueryMobile(const std::wstring& mobile) override;
  void BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                      const std::wstring& remark) override;
  void TicketCreate() override;
  void GetTicketRecent(const std::wstring& sessionId, const std::wstring& account) override;
  void TicketReplyOnStart(const std::wstring& sessionId, const std::wstring& ticketId,
                          const std::wstring& value) override;

  // CZTSaveUserInfoDlgCallback (the operations not shared with the chat window).
  void SearchCompanyName(const std::wstring& text) override;
  void AddUserCompanyName(const std::wstring& name, bool showToAll) override;
  void SaveContact(const std::wstring& name, const std::wstring& mobile, const std::wstring& fixNumber,
                   const std::wstring& email, const std::wstring& remark) override;
  void OnSaveUserInfo(const std::wstring& value) override;
  void OnSaveUserInfoDlgFinalMessage() override;
  std::wstring GetDefaultText() override { return {}; }
  void ShowPendingAppraisal() override;
  void QueryMobileOnCrm(const std::wstring& mobile) override;
  void BindCrmContact(const std::wstring& companyId, const std::wstring& name, const std::wstring& mobile,
                      const std::wstring& remark, int value) override;
  void SaveCrmContact(const std::wstring& companyId, const std::wstring& cid, const std::wstring& name,
                      const std::wstring& mobile, const std::wstring& remark) override;
  void ReservedOperation() override {}
  void UpdateContactInfo(const std::wstring& a, const std::wstring& b, const std::wstring& c,
                         const std::wstring& d) override;
  void GetTicketRecent() override;
  void TicketReplyOnStart(const std::wstring& value) override;

  // CZTSelectProxyChildDlgCallback.
  void OnProxyChildChosen(const std::wstring& uniqueId) override;
  void OnProxyChildCancelled() override;
  void OnSelectProxyChildDlgFinal(CZTSelectProxyChildDlgInterface* dialog) override;
  // CZTAppraiseDlgCallback.
  void OnAppraiseConfirmed(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) override;

  // Results of the session's web requests.
  void OnCreateSession(const ZTWebResult& result) override;
  void OnGetClientInfo(const ZTWebResult& result) override;
  void OnShowTimeInfo(const ZTWebResult& result) override;
  void OnSetServiceStatus(const ZTWebResult& result) override;
  void OnSearchCompanyName(const ZTWebResult& result) override;
  void OnAddUserCompanyName(const ZTWebResult& result) override;
  void OnBindingUser(const ZTWebResult& result) override;
  void OnDownloadComplete(const ZTWebResult& result) override;
  void OnGetProblemTypeInfo(const ZTWebResult& result) override;
  void OnGetPayStatus(const ZTWebResult& result) override;
  void OnDeductFee(const ZTWebResult& result) override;
  void OnDeductUserService(const ZTWebResult& result) override;
  void OnGetRand(const ZTWebResult& result) override;
  void OnTicketCreate(const ZTWebResult& result) override;
  void OnSearchContacter(const ZTWebResult& result) override;
  void OnContacterController(const ZTWebResult& result) override;
  void OnGetTicketRecent(const ZTWebResult& result) override;
  void OnTicketReplyOnStart(const ZTWebResult& result) override;

  // Version order of dotted program versions ("5.0.10.0" > "5.0.2.0"): below 0, 0 or above 0.
  static int CompareProgramVersions(const std::wstring& a, const std::wstring& b);

 private:
  using Handler = void (CZTSupportUnit::*)(const Items& items, const std::string* data);
  struct Command {
    const wchar_t* name;
    Handler handler;
  };
  static const Command kProtocolCommands[];
  static const Command kSessionCommands[];
  static const Command kServiceCommands[];
  static bool Dispatch(CZTSupportUnit* unit, const Command* table, const std::wstring& header, const Items& items,
                       const std::string* data);

  void OnConnect(const Items& items, const std::string* data);
  void OnReconnection(const Items& items, const std::string* data);
  void OnConnected(const Items& items, const std::string* data);
  void OnReplyExtInfo(const Items& items, const std::string* data);
  void OnChatRequest(const Items& items, const std::string* data);
  void OnReceiveChat(const Items& items, const std::string* data);
  void OnConnectPasswordAsked(const Items& items, const std::string* data);
  void OnNoConnectPassword(const Items& items, const std::string* data);
  void OnRightConnectPassword(const Items& items, const std::string* data);
  void OnWrongConnectPassword(const Items& items, const std::string* data);
  void OnAcceptChat(const Items& items, const std::string* data);
  void OnRefuseChat(const Items& items, const std::string* data);
  void OnRefuseMultisession(const Items& items, const std::string* data);
  void OnRemoteRequest(const Items& items, const std::string* data);
  void OnAcceptFreeService(const Items& items, const std::string* data);
  void OnRefuseFreeService(const Items& items, const std::string* data);
  void OnPayServiceOk(const Items& items, const std::string* data);
  void OnPayServiceFail(const Items& items, const std::string* data);
  void OnReplyPayOk(const Items& items, const std::string* data);
  void OnReplyPayRefuse(const Items& items, const std::string* data);
  void OnPayDepositOk(const Items& items, const std::string* data);
  void OnPayDepositFail(const Items& items, const std::string* data);
  void OnRefuseEndService(const Items& items, const std::string* data);
  void OnEndServiceAnswer(const Items& items, const std::string* data);
  void OnEndServiceByCustomer(const Items& items, const std::string* data);
  void EndService(const wchar_t* header, const wchar_t* key, const wchar_t* defaultText);

  // Hand-over and the other commands of the support windows.
  void OnAcceptSwitchSupport(const Items& items, const std::string* data);
  void OnRefuseSwitchSupport(const Items& items, const std::string* data);
  void OnSwitchSupportNoUnit(const Items& items, const std::string* data);
  void OnSwitchSupportNotify(const Items& items, const std::string* data);
  void OnAskSwitchSupport(const Items& items, const std::string* data);
  void OnReplySwitchSupport(const Items& items, const std::string* data);
  void OnCallExtensionOk(const Items& items, const std::string* data);
  void OnCallExtensionFail(const Items& items, const std::string* data);
  void HandleExtensionReply(const Items& items, bool ok);
  void OnDebugCommandReply(const Items& items, const std::string* data);
  static const Command kHandOverSessionCommands[];
  static const Command kHandOverServiceCommands[];
  static const Command kWindowProtocolCommands[];
  // Sent instead of the chat request to a customer when the unit holds a hand-over record.
  void SendSwitchRequest();
  // The CRM client's results reach OnCrmResult on this thread.
  void ConnectCrmResults();
  void SendWebChatHistory(const ZTOperateInfo& record);
  void SendNextWebChatLine();
  // The support side of the chat window, or null.
  CZTSupportChatDlgInterface* SupportChat() const;
  void StatusText(const wchar_t* key, const wchar_t* defaultText);
  bool IsCustomer() const { return !IsColleague(); }
  bool CrmMode() const;
  std::wstring CustomerAccount() const { return m_peer.GetAccount(); }
  void ShowAfterServiceDialog();
  void ShowAppraiseDlg(const ZTAppraisal& appraisal);
  void PostCrm(int kind, int value, const wchar_t* path, const std::wstring& body);
  void WritePicture(const std::string& data);
  // Server-corrected now (local time when the server time is unknown).
  double ServerNow();

  // The peer profile from the party's items; the connect request keeps its say on the chat window.
  void ReadPeer(const Items& items);
  std::wstring OwnProfileItems() const;
  // Sends the extension list when there is one; false when there is none to send.
  bool SendExtensionList();
  void OnChatAccepted();
  void OpenChatWindow(bool chatRequest);
  void ClosePasswordDialog();
  void CloseRemoteNotify();
  void CreateCrmClient();
  // The chat lines between the agent and the party since the chat started; false when none.
  bool ReadSessionLines(std::wstring& lines);
  // A notice over the chat window (none when there is none).
  void Notice(const std::wstring& text);
  void ShowStatus(const std::wstring& text);
  bool PeerProgramBelow5020() const;
  // Opens the remote-view stream for a service the customer accepted or paid.
  void OpenRemoteForService(const Items& items);
  bool IsSdkMode() const;
  // An answer the agent is waiting for (what is cleared); otherwise logged as out of order.
  bool Answers(bool waiting, const wchar_t* header);
  // Answers to the chat request that come after the session opened are not acted on again.
  bool IgnoredWhileServing(const wchar_t* command);
  void Tip(const std::wstring& text);
  static std::wstring Text(const wchar_t* key, const wchar_t* defaultText);

  bool m_outgoing;
  CZTSupportUnitCallback* m_supportCallback = nullptr;
  CZTSupportDialogs* m_dialogs = nullptr;
  CZTInputPasswordDlgInterface* m_passwordDialog = nullptr;
  // Open while the agent chooses the account of a proxy customer (the unit deletes it).
  CZTSelectProxyChildDlgInterface* m_proxyChildDialog = nullptr;
  std::wstring m_customerSessionId;
  std::wstring m_userCustomInfo;
  std::wstring m_pwkInfo;
  int m_notifiedCount = 0;
  int m_notifiedExpected = 0;
  double m_chatStartTime = 0;
  ZTConnectUserInfo m_connectUserInfo;
  bool m_hasConnectUserInfo = false;
  std::wstring m_peerProgramVersion;
  bool m_extensionListSent = false;
  std::unique_ptr<ZTOperateInfo> m_operateInfo;
  std::unique_ptr<CZTInteractToCRM> m_crmClient;
  CZTRemoteNotifyDlgInterface* m_remoteNotify = nullptr;
  UINT_PTR m_clientInfoTimer = 0;
  // The charge and the deposit asked for and not yet answered: what the answers are held to.
  std::unique_ptr<ZTChargeItem> m_pendingCharge;
  std::wstring m_pendingDepositSum;
  bool m_depositPending = false;
  // The service request and the end request that answers may come for.
  enum class ServiceAsked { kNone, kFree, kPaid };
  ServiceAsked m_serviceAsked = ServiceAsked::kNone;
  bool m_endServiceAsked = false;
  // The session opened (accepted, its chat window opened when there are windows).
  bool m_sessionOpen = false;
  // Hand-over, web flow and windows.
  // Where the CRM client's worker says a result is ready; the destructor stops the client first.
  std::unique_ptr<CZTInteractToWebCallback> m_crmReady;
  // The after-service window; deleting it takes its window without a final message.
  std::unique_ptr<CZTSaveUserInfoDlgInterface> m_saveUserInfoDialog;
  bool m_saveUserInfoDialogMade = false;
  double m_serviceStartTime = 0;
  std::wstring m_serviceStartText, m_serviceEndText;
  bool m_appraisalReceived = false;
  bool m_afterServiceDone = false;
  std::map<std::wstring, ZTAppraisal> m_pendingAppraisals;
  std::wstring m_ticketId;
  std::vector<int64_t> m_untaggedRecordIds;
  // Chat history to a colleague, one message each kWebChatPaceMs, in the database's order.
  std::deque<std::wstring> m_webChatQueue;
  bool m_webChatPacing = false;
  // Customer-side extension calls still waiting for their answer: dll file to function.
  std::multimap<std::wstring, std::wstring> m_pendingExtensionCalls;
};
