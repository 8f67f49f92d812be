// The agent's main window, where the agent works between chats: the page switch with its pages
// (service hall, applications, downloads, sessions, remote, agents, contacts, visits, calls,
// questions, tickets), the connect-by-ID area, the online state, the unread counters, the
// notices of the day, the download links and the title that follows the OEM branding.
//
// The UI controller makes it once after the sign-in (through CZTMainDlgFactory) and reaches it
// through CZTMainWindowInterface; until the exit, closing it only hides it. Work of other
// threads and other components arrives as posted messages (HandleCustomMessage). The lists it
// hosts (waiting visitors, agents, contacts, orders, visitor sessions) and the dispatch window
// are controllers of their own; a layout without their controls, or a window without the
// controller, leaves that feature inert.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CZTConfigIni.h"
#include "im/CZTIMMessage.h"
#include "session/CZTMainDlgInterface.h"
#include "ui/shell/CZTChangeSkinDlg.h"
#include "ui/shell/CZTInputPasswordDlg.h"
#include "ui/shell/CZTClostTipDlg.h"
#include "ui/shell/CZTMainSetDlg.h"
#include "ui/shell/CZTMainWindowInterface.h"
#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "ui/shell/CZTWindowImplBase.h"
#include "ui/main/CZTBillListUI.h"
#include "ui/main/CZTDispatchDlg.h"
#include "ui/main/CZTSupportListUI.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/CZTWaitingUI.h"
#include "ui/main/ZTDispatchLookup.h"
#include "ui/main/ZTRecentIdEntry.h"
#include "webapi/CZTIMWebRequester.h"
#include "webapi/CZTInteractToWebByMainDlg.h"

namespace Json {
class Value;
}

class CZTChatListUI;
struct ZTPageTokenRequest;
class CZTChatRecord;
class CZTClient;
class ZTWebCallbackBase;
class CZTIMClient;
class CZTUdpContainer;
struct ZTConnectUserInfo;
struct ZTIMSettings;

// What the hub hands the main window: the agent's own profile and the web client its requests
// go through.
struct ZTMainDlgParts {
  CZTClient* profile = nullptr;
  CZTInteractToWebInterface* web = nullptr;
  // The peer protocol with colleagues and customers; null while the hub has none.
  CZTUdpContainer* udp = nullptr;
  // The local chat records; null while none is open.
  CZTChatRecord* chatRecord = nullptr;
};

class CZTMainDlg : public CZTWindowImplBase,
                   public CZTInteractToWebByMainDlg,
                   public CZTMainSetDlgCallback,
                   public CZTChangeSkinDlgCallback,
                   public CZTMenuDlgCallback,
                   public CZTMessageBoxDlgCallback,
                   public CZTBillListUICallback,
                   public CZTMainWindowInterface,
                   public CZTMainDlgInterface,
                   public CZTWaitingUICallback,
                   public CZTSupportListUICallback,
                   public CZTUserListUICallback,
                   public CZTClostTipDlgCallback,
                   public CZTNotifyWindowCallback,
                   public CZTInputPasswordDlgCallback,
                   public gloox::CZTIMClientCallback,
                   public CZTDispatchDlgCallback {
 public:
  static constexpr const wchar_t* kSection = L"MainDlg";

  // Custom messages (HandleCustomMessage). Those carrying a pointer in wParam are taken only
  // from this process.
  static constexpr UINT kImNotifyMessage = 2040;     // lParam: an IM notify record, deleted here
  static constexpr UINT kQuestionMessage = 2042;     // wParam: NUL-terminated ANSI text, the sender's
  static constexpr UINT kOrderMessage = 2046;        // wParam: Json::Value*, deleted here
  static constexpr UINT kLocationMessage = 2047;     // wParam: Json::Value*, deleted here
  static constexpr UINT kTaskMessage = 2049;         // lParam: a ZTWebCallbackBase task
  static constexpr UINT kIgnoredMessage = 2133;
  static constexpr UINT kAgentStateMessage = 7025;   // wParam: std::wstring* "agent id:state", deleted here
  static constexpr UINT kCrmFailedMessage = 8425;    // lParam: std::wstring* failure text, deleted here
  static constexpr UINT kCrmSucceededMessage = 8426;

  // Timers.
  static constexpr UINT kConnectProgressTimer = 256;
  static constexpr UINT kConnectTimeoutTimer = 257;
  static constexpr UINT kConnectResetTimer = 258;
  static constexpr UINT kCancelEnableTimer = 260;
  static constexpr UINT kIdleTimer = 262;
  static constexpr UINT kNoticeTimer = 264;
  static constexpr UINT kEndServiceTimer = 265;
  static constexpr UINT kImRetryTimer = 266;
  static constexpr UINT kImPasswordTimer = 267;
  static constexpr UINT kIdlePeriod = 3000;
  static constexpr UINT kConnectResetPeriod = 3000;

  // Pages of "switch".
  enum Page { kPageMain = 0, kPageApps = 1, kPageDownload = 2, kPageSessions = 3, kPageRemote = 4,
              kPageSupport = 5, kPageContacts = 6, kPageVisit = 7, kPageCall = 8, kPageAsk = 9,
              kPageTicket = 10, kPageMainAlternative = 11 };
  // Entries of the status menu (menu id 5); the contact menu (2) and the recent menu (3).
  static constexpr int kStatusMenu = 5;
  // The page-token purpose of the dispatch window's task page.
  static constexpr int kDispatchPageToken = 6;
  // The page-token purpose of a web chat window's side pages.
  static constexpr int kChatPageToken = 3;
  static constexpr int kContactMenu = 2;
  static constexpr int kRecentMenu = 3;
  // Caller ids of the window's message boxes: the question tip, the group deletion question.
  static constexpr int kQuestionTipBox = 0;
  static constexpr int kDeleteGroupBox = 1;
  enum StatusEntry { kStatusIdle = 0, kStatusHidden = 2, kStatusOffline = 5 };

  // The hub's parts of the window; the hub, the account's "Account_<n>" slot and the owner.
  CZTMainDlg(CZTSupportContainer& hub, int accountIndex, CZTMainDlgCallback* owner);
  CZTMainDlg(const ZTMainDlgParts& parts, int accountIndex, CZTMainDlgCallback* owner);
  ~CZTMainDlg() override;

  // CZTMainWindowInterface.
  bool Build() override;
  HWND Handle() const override;
  void Center() override;
  void SetVisible(bool visible) override;
  void CloseWindow(bool exit) override;
  void OnOnlineStateChanged(int state) override;
  void ShowExitWait() override;
  bool ShowQATip() override;
  void CloseQATip() override;
  void CloseQATipIfMouseOutside() override;
  const std::vector<ZTSupportInfo*>* GetOwnAgents() override;
  void BringToFront() override;
  void EnableAskOption() override;
  void SetMessageCount(int count) override;
  void HideMessageCounts() override;
  bool IsCustomerWaiting(const std::wstring& customer) override;
  void RequestNotices() override;
  void SetAcceptPending() override;
  void OnConnectSucceeded(const std::wstring& id, const std::wstring& proxy) override;
  void OnConnectFailed() override;
  void CancelConnectById(const std::wstring& id) override;
  void ForwardToUserList() override;
  bool ConnectFromUserUniqueId(const std::wstring& id, const std::wstring& customInfo) override;
  bool ConnectFromStartLink(const std::wstring& id, const std::wstring& connectToken, int flag,
                            const std::wstring& customInfo, const std::wstring& sessionId) override;
  bool IsConnectRunning() override;

  // CZTMainDlgInterface: the hub's reports of a connect by ID and of a unit's end.
  HWND GetHWND() const override { return m_hWnd; }
  void ShowCreatingSession() override;
  void ShowWaitConnect(const std::string& peer) override;
  void ResetConnectArea() override;
  void OnUnitFinished(const std::string& peer, uint16_t chatIndex) override { OnUnitEnded(peer, chatIndex); }

  // The connect by ID (ui/main/CZTMainDlgConnect.cpp). The ID text is "proxy-customer" or
  // "customer", either followed by a blank and a description. False when the connect did not
  // start: the agent is offline (the area says so) or the owner refused (it says why).
  bool StartConnect(const std::wstring& text, ZTConnectUserInfo* record, bool flag);
  void CancelConnect(const std::wstring& text);
  // 0 when the text names a proxy (then proxyId is set), -1 when not (proxyId is left alone).
  static int SplitIdText(const std::wstring& text, std::wstring& customerId, std::wstring& proxyId);
  void ShowConnectNotice(const std::wstring& text, bool secondLine);
  // A unit of the hub received its final message (peer id in the ANSI code page).
  void OnUnitEnded(const std::string& peer, uint16_t socketIndex);
  // Appends the stored recent IDs of the account to the list and the drop-down.
  void LoadRecentIds();
  // Appends the recent IDs and contacts that contain the typed text to "_main_search_list".
  void FillIdSearchList(const std::wstring& typed);
  // The queue's tip and counters follow the rows of "_waiting_list".
  void UpdateQueueTip();
  // The connects the start parameters still ask for, once the agent is online.
  void ConnectPendingStartLinks();

  // The peers, the waiting queue and the agent's own state (ui/main/CZTMainDlgQueue.cpp).
  HWND GetHWND() override { return m_hWnd; }
  void OnSupportOnline(const std::string& agent, int state, bool mobile, const std::wstring& position,
                       const std::wstring& address) override;
  void OnSupportOffline(const std::string& agent) override;
  void OnUserOnline(const std::string&, int) override {}
  void OnUserOffline(const std::string& customer) override;
  void OnBeginService(const std::wstring& agent, const std::string& customer) override;
  void OnEndService(const std::wstring& agent, const std::string& customer) override;
  void OnWaitInfoRequest(int& count, int& maximum, std::wstring& tip) override;
  void QueueDispatchedCustomer(const std::string& customer, const std::string& proxy, const ZTWaitUserInfo& record,
                               int& position, int& maximum, std::wstring& tip) override;
  void OnUnwaitService(const std::string& customer, const std::wstring& supportId,
                       const std::wstring& companyId) override;
  void OnDealBill(const std::wstring& customer, const std::wstring& proxy) override;
  void OnCancelRemoteBill(const std::wstring& customer, const std::wstring& proxy) override;
  // force: the agent's count is sent even for a customer who queued for a colleague.
  void RemoveWaitingCustomer(const std::wstring& customer, bool force);
  // The agent's web presence through the IM link.
  virtual bool SetIMPresence(const std::wstring& status, const std::wstring& text);
  // CZTWaitingUICallback.
  void OnConnectWaiting(const std::wstring& connectKey, ZTWaitingItem* item) override;
  void OnSendMassMessage(const std::wstring& text) override;
  void OnViewWaiting(const std::wstring& key) override;
  void OnCancelDispatch(const std::wstring& dispatchSupportId, const std::wstring& supportId, const std::wstring& key,
                        const std::wstring& connectPrefix) override;
  // CZTSupportListUICallback.
  void KeepPeerAlive(const std::wstring& agentKey) override;
  void ChatWithAgent(ZTSupportInfo* agent) override;
  void CallAgent(const std::wstring& phone) override;
  void DispatchToAgent(ZTSupportInfo* agent) override;
  CZTSupportListUI* GetSupportListUI() const { return m_supportList.get(); }
  bool IsPresenceAnnounced() const { return m_presenceAnnounced; }
  // True only the first time per window: colleagues hear of the agent's sign-in once, from
  // whichever comes first, going online or the agent list's result.
  bool TakePresenceAnnouncement();

  // The close of the main window for relogin or exit (exit true) or hiding it (false): the
  // server hears the agent is offline first.
  void CloseMainWindow(bool exit);
  // The hub's steps of a connect by ID: the session is being made; the customer is asked.
  void ShowWaitConnect(const std::wstring& name);
  // "label_title" shows the language text (section CZTMainDlg) with this as its default.
  void SetTitleText(const std::wstring& text);
  void ShowPage(int page);
  // The agent's online-state code (0 idle, 1 busy, 2 invisible, 3 away, 4 away on the web): stored
  // in the profile and told to the server, whose answer sets "btn_status". 0 for a code out of range.
  bool SetOnlineState(int state);
  bool RegisterScreenshotHotKey(const std::wstring& letter);
  void OpenDispatch(const std::wstring& orderId, const std::wstring& orderType, bool replace);
  void UpdateCustomerInfo(const std::wstring& customerId, const std::wstring& companyName,
                          const std::wstring& computerName, const std::wstring& contactName, const std::wstring& phone);
  void UpdateCustomerName(const std::wstring& customerId, const std::wstring& companyName);

  // The session list (one vendor's sessions report their start and end through the hub): a row
  // shows the customer's account and the text beside it, and is found again by its socket index.
  void AddSessionListRow(const std::string& peer, const std::wstring& customId, uint16_t chatIndex) override;
  void RemoveSessionListRow(const std::string& peer, uint16_t chatIndex) override;

  // The notices of the day: asked for at once, or between 08:00 and 10:00 after a random delay.
  void ScheduleNotices();
  void LoadStoredNotices(std::vector<std::wstring>& ids);
  static bool ContainsNotice(const std::vector<std::wstring>& ids, const std::wstring& id);
  // The notices' delay value (1 to 120, stored as "rand_min") drawn from a seed as the C library's
  // generator draws it.
  static int NoticeDelayMinutes(unsigned seed);

  // Hands a request's result task to the window's thread (message 2049); a task that cannot be
  // posted, or that is still waiting when the window goes, is deleted without being run.
  void PostTask(ZTWebCallbackBase* task);

  // The background index handed to the skin picker.
  int GetBackgroundIndex() const { return m_backgroundIndex; }
  bool IsOnline() const { return m_online; }
  bool IsAway() const { return m_away; }
  int GetDefaultPage() const { return m_defaultPage; }
  // The recently connected IDs, newest first.
  const std::vector<ZTRecentIdEntry>& GetRecentIds() const { return m_recentIds; }
  // The list kind of the last contact menu: 0 customer groups, 1 company tree, 2 search results.
  int GetMenuKind() const { return m_menuKind; }
  bool NoticesRequested() const { return m_noticesRequested; }
  // The contacts controller, made with the window's controls; null before and after.
  CZTUserListUI* GetUserListUI() const { return m_userList.get(); }
  // Company lookups and CRM contacts of other windows, passed on to the contacts controller.
  void LookupCompanies(CZTUserListUIDateChange* requester, std::vector<std::wstring> texts, int kind, int tag);
  void CancelLookups(CZTUserListUIDateChange* requester);
  // A customer bound to a company in a chat window: its rows in the contact lists show the name.
  void UpdateCustomerCompany(const std::wstring& account, const std::wstring& companyName);
  void SaveCrmContact(CZTUserListUIDateChange* requester, const std::wstring& crmCompanyId,
                      const std::wstring& crmContactId, const std::wstring& contactName, const std::wstring& mobile);
  // CZTUserListUICallback (CZTMainDlgContacts.cpp).
  void UpdateRecentIdNames(const std::wstring& customerId, const std::wstring& companyName,
                           const std::wstring& computerName) override;
  void GetGroupCustomers(const std::wstring& groupId) override;
  void ShowAlreadyInGroup(const std::wstring& groupName) override;
  void RenameGroup(const std::wstring& groupId, const std::wstring& newName) override;
  void CreateGroup(const std::wstring& groupName) override;
  void ModifyCustomer(const std::wstring& groupId, const ZTCustomerInfo& customer) override;
  void GetCompanyInfo(const std::wstring& customerId, const std::wstring& companyId) override;
  void AddCustomer(const std::wstring& customerId, const std::wstring& computerName, const std::wstring& contactName,
                   const std::wstring& phone, const std::wstring& groupId) override;
  void GetCompanyContacts(const std::wstring& companyIds, int context) override;
  void GetGroupCompanies(const std::wstring& groupId, const std::wstring& offset) override;
  void SearchCompanies(int searchKind, const std::wstring& text) override;
  void GetCompanyGroups() override;
  void ConnectToId(const std::wstring& id, const std::wstring& displayText) override;
  void SaveRecentContacts(const std::list<ZTCustomerInfo*>& recent) override;
  // The queue of waiting customers, made with the window's controls; null before and after.
  CZTWaitingUI* GetWaitingUI() const { return m_waiting.get(); }

  // The service-order lists (CZTMainDlgOrders.cpp), made with the window's controls.
  CZTBillListUI* GetBillListUI() const { return m_bills.get(); }
  // With the visit right: both order lists are asked for (the agent list's first load does it).
  void RequestOrderLists(bool visitRight);
  // CZTBillListUICallback: the dispatch window for the order.
  void OnOpenBill(const std::wstring& orderId, const std::wstring& listName, bool fromNotice) override;
  void OnGetUntreatedOrderList(const ZTWebResult& result) override;
  void OnGetSendOrderList(const ZTWebResult& result) override;

  // The dispatch window (ui/main/CZTMainDlgDispatch.cpp): one at a time, made by the first road
  // that needs it and deleted when it ends; null while none is open.
  CZTDispatchDlg* GetDispatchDlg() const { return m_dispatch; }
  // A visitor's left message as an order: the window for the agents with the visit right and the
  // online agents with the remote right; a message box when there are none.
  void DispatchLeftMessage();
  // "btn_addtask": the window for a new visit task.
  void OpenNewTask();
  // CZTDispatchDlgCallback.
  void OnDispatchOrder(ZTOrderInfo order, bool leftMessage) override;
  void SearchCompanies(const std::wstring& companyName) override;
  void AddCompany(const std::wstring& companyName, bool isPrivate, int context) override;
  void RequestServiceEndTime(const std::wstring& companyId) override;
  void RequestServiceInfo(const std::wstring& companyId) override;
  void OnDispatchDlgClosed(CZTDispatchDlg* window) override;
  void RequestPageToken() override;
  void OnTaskCommitted(const std::wstring& json) override;
  // The company search and add replies, for the dispatch window and then the session list.
  void OnSearchCompanyName(const ZTWebResult& result) override;
  void OnAddUserCompanyName(const ZTWebResult& result) override;
  // The replies to the web chat windows' requests, for the window that asked (by its context).
  void OnBindingUser(const ZTWebResult& result) override;
  void OnShowTimeInfo(const ZTWebResult& result) override;
  void OnSaveContacter(const ZTWebResult& result) override;
  void OnSearchContacter(const ZTWebResult& result) override;
  void OnTicketCreate(const ZTWebResult& result) override;
  // The context a web chat window's request carries (never 0, which is the main window's own);
  // the window it names, forgotten as its reply comes (null for an unknown context).
  int ChatRequestContext(HWND window);
  HWND TakeChatRequester(int context);
  // A web chat window's page token (tag: the request's context); an empty token drops the request.
  void OnChatPageToken(const std::wstring& tag, const std::wstring& token);

  // The agent's IM link, whose presence follows the online state.
  CZTIMClient& GetIMClient() { return *m_im; }
  // The visitor session list (ui/main/CZTMainDlgChatList.cpp), made with the window's controls;
  // null before and after.
  CZTChatListUI* GetChatListUI() const { return m_chatList; }
  // A record of the IM client as the session list takes it.
  static ZTIMQueueItem QueueItemOf(const gloox::CZTIMMessage& record);

  // The IM login (ui/main/CZTMainDlgIM.cpp): the one-time password from the IM agents REST
  // service, then the XMPP login with it; asked again after a lost login or an unusable answer.
  void RequestIMPassword();
  // The request's handler, on the main thread (its reply reaches the window as a 2049 task).
  void OnIMPasswordReply(int kind, std::string& text, intptr_t context);
  // A record of the IM client, handled on the main thread (message 2040).
  void OnIMNotifyMessage(const gloox::CZTIMMessage& record);
  bool IsIMConnected() const { return m_imConnected; }
  size_t PendingIMNoticeCount() const { return m_imNotices.size(); }
  // The link of the latest question notice, which the question tip opens.
  const ZTMessageLink& GetQuestionLink() const { return m_questionLink; }
  // The IM settings of config.ini: [IM] RestBase (the IM agents REST service, "https://" + the
  // web API host by default), Domain, ServerHost, Port (7222), CaFile, PlainTextHost and
  // ServiceJids (separated by ",").
  static std::wstring IMRestBase();
  static ZTIMSettings IMSettingsFromConfig(std::wstring& domain, int& port);
  // gloox::CZTIMClientCallback: on the IM client's thread; a copy goes to the window as 2040.
  bool OnIMMessage(const gloox::CZTIMMessage& message) override;
  bool OnChatMessage(const gloox::CZTIMChatMessage& message) override;
  bool OnRoomMessage(const gloox::CZTIMRoomMessage& message) override;
  // The idle limit in ms that the idle timer compares with; 0 while idle detection is off.
  DWORD GetIdleLimit() const { return m_idleLimitMs; }

  // Forwarders of the hub and of other windows to the lists; inert without them.
  void ShowSelectSupport(HWND owner, const ZTOperateInfo& record);
  void OpenTicket(const std::wstring&, const std::wstring&, int) {}
  void OnSessionWebValues(const std::wstring&, const std::wstring&) {}
  void OnRemoteRequest(const std::wstring&) {}
  void OnNewOrder() {}
  void OnServerEvent() {}
  void OnDealUserApply() {}
  void OnTaskCount() {}
  void OnHubMessage2240() {}
  void StopCrm() {
    if (m_userList) m_userList->StopCrm();
  }

  // CZTMainSetDlgCallback.
  void OnSettingsSaved(bool sendByEnter, int shakeMode, bool chatVoice, bool queueVoice, bool urgeNotify,
                       bool limitWaiting, int waitingLimit, const std::wstring& limitTip) override;
  void OnHotKeyChanged(const std::wstring& hotKey) override;
  void OnModifyInfo() override;
  void OnSettingsDlgClosed(CZTMainSetDlg* dialog) override;
  // CZTChangeSkinDlgCallback.
  void OnSkinChosen(int index) override;
  void OnSkinDlgClosed(CZTChangeSkinDlg* dialog) override;
  // CZTMenuDlgCallback.
  void OnMenuItemClick(int menuId, int itemId) override;
  // CZTMessageBoxDlgCallback.
  void OnMessageBoxResult(int callerId, bool ok) override;
  void OnMessageBoxClosed(int callerId, CZTMessageBoxDlg* box) override;

  void OnLanguageChanged() override;

  // Results of the window's own requests.
  void OnNewTicketCount(const ZTWebResult& result) override;
  void OnSetServiceOnlineStat(const ZTWebResult& result) override;
  void OnGetSupporterPower(const ZTWebResult& result) override { OnSupporterPower(result.ok, result.items); }
  void OnGetSupportList(const ZTWebResult& result) override;
  // The refresh buttons of the contact lists wait for these replies.
  void OnGetAllGroups(const ZTWebResult& result) override;
  void OnGetAllUserGroup(const ZTWebResult& result) override;
  // The agent's customer groups and their customers (CZTMainDlgContacts.cpp).
  void OnGetUsersByGroup(const ZTWebResult& result) override;
  void OnAddUserGroup(const ZTWebResult& result) override;
  void OnDelUserGroup(const ZTWebResult& result) override;
  void OnAddRecentContacts(const ZTWebResult& result) override;
  void OnGetUserCompanyInfo(const ZTWebResult& result) override;
  void OnGetCompanyContacts(const ZTWebResult& result) override;
  // The company tree's pages, their contacts, and the company searches and lookups.
  void OnGetCompanyInfoByGroupId(const ZTWebResult& result) override;
  void OnGetClientByCompanyId(const ZTWebResult& result) override;
  void OnSearchCompanyContactor(const ZTWebResult& result) override;
  void OnUpdateBusyIdleState(const ZTWebResult& result) override;
  void OnGetProblemTypeInfo(const ZTWebResult& result) override;
  // A one-time token for the purpose the sender named (the context): the web console (0, 1),
  // customer management (2), the call tasks (4) and the tickets (5) open in the browser with it.
  void OnGetRand(const ZTWebResult& result) override;
  void OnGetSupportNotice(const ZTWebResult& result) override;
  void OnCreateKnowledgeBase(const ZTWebResult& result) override;
  // The left messages of the visitors and the answers to them.
  void OnGetMessageInfo(const ZTWebResult& result) override;
  void OnReMsgByEmail(const ZTWebResult& result) override;
  void OnSetVisitorInfo(const ZTWebResult& result) override;
  // CZTNotifyWindowCallback: a viewed call or ticket notice is no longer pending.
  void OnNotifyView(const std::wstring& key, uint16_t kind) override;
  void OnNotifyAnswer(bool) override {}
  void OnNotifyClosed(CZTNotifyWindow* window) override { delete window; }
  // The address a token page opens; empty for a purpose that opens none.
  std::wstring TokenPageUrl(int purpose, const std::wstring& token) const;
  // The agents' rights: kept in the profile; "btn_addtask" shows only while the agent's own
  // client id holds the add-task right.
  void OnSupporterPower(bool success, const ZTWebItems& items);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTMainDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"support_main.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  // The close button asks whether to go to the tray or exit, unless the answer is remembered.
  void OnCloseButton(DuiLib::TNotifyUI& msg) override;
  // CZTClostTipDlgCallback: 0 hides the window to the tray, 1 exits.
  void OnCloseChoice(int choice) override;
  void OnSkinImage(std::wstring picture) override;
  void OnOEMInfoChanged(bool fromServer) override;

 private:
  // The agent's key as the peers and the agent list know it ("f%08d").
  std::wstring OwnAccount() const;
  // Notifications by kind.
  void OnClickNotify(DuiLib::TNotifyUI& msg, const std::wstring& name);
  void OnItemSelect(DuiLib::TNotifyUI& msg, const std::wstring& name);
  void OnItemClick(DuiLib::TNotifyUI& msg);
  void OnContextMenu(DuiLib::TNotifyUI& msg);
  void OnTextChanged(DuiLib::TNotifyUI& msg, const std::wstring& name);
  void OnTimer(UINT id);
  void OnIdleTick();
  void OnConnectProgressTick();
  void OnConnectTimeout();
  void OnConnectResetTick();
  // The start parameters' remote link, used once: connected when it can be, else dropped.
  void ConnectPendingRemoteLink();
  void WriteRecentIds();
  void FillDownloadLinks();
  void ApplyRights();
  void SendStartRequests();
  void ShowSettingsDialog();
  void ShowSkinPicker();
  void ShowStatusMenu(DuiLib::CControlUI* sender);
  void ShowMainMenu(int x, int y);
  void ShowContactMenu(int x, int y, int listKind);
  void ShowRecentMenu(int x, int y);
  // The contact menu's choices (CZTMainDlgContacts.cpp).
  void OnContactMenuChoice(int menuId, int itemId);
  void ConnectSelectedCustomer(int menuId);
  void MoveSelectedCustomer(int menuId, CZTGroup* target);
  void AskDeleteGroup();
  // Cancels a connect that runs with an ID in the area, as a new connect from the lists does.
  void CancelRunningConnect();
  // The recent menu's choices and the remote power-on (CZTMainDlgMenus.cpp).
  void ConnectSelectedRecent();
  void AddSelectedRecentToGroup(CZTGroup* target);
 public:
  void StartRemotePowerOn(bool fromRecent);
  // The power-on password in its stored form: blank-padded, enciphered, as hex text.
  static std::wstring PowerOnCheckValue(const std::wstring& password);
  // Starts wakeagent hidden for the MAC address and router id; false when either is not one or
  // the program cannot start.
  static bool StartWakeAgent(const std::wstring& mac, const std::wstring& routerId);
  CZTInputPasswordDlg* GetPowerOnDialog() const { return m_powerOnDlg; }
  size_t PendingPowerOnCount() const { return m_pendingPowerOn.size(); }
  // CZTInputPasswordDlgCallback.
  void OnPasswordEntered(const std::wstring& sessionId, const std::wstring& password,
                         const std::wstring& customerId) override;
  void OnPasswordCancelled() override;
  void OnPasswordDlgClosed(CZTInputPasswordDlg* dialog) override;
  void OnGetRecentContacts(const ZTWebResult& result) override;
  // A support session with the customer began: it goes to the top of the recent customers.
  void OnCustomerSessionStarted(const std::string& peer) override;
 private:
  std::map<std::wstring, std::wstring> m_pendingPowerOn;  // customer id -> check value
  std::wstring m_wakeMac;
  std::wstring m_wakeRouter;
  CZTInputPasswordDlg* m_powerOnDlg = nullptr;
 private:
  void PinDefaultPage(bool pin);
  void CopyLink(const wchar_t* editName);
  void OnIdSearchChoice();
  void OnWaitingRowClick(DuiLib::CControlUI* row);
  void ShowBox(const std::wstring& text);
  void OnQuestionMessage(const std::wstring& text);
  // A colleague's position on the map, from the phone client: {"sId", "longitude", "latitude",
  // "address" in base64}.
  void OnLocationMessage(const Json::Value& value);

  void FreePendingTasks();
  // The session list's part of the set-up and of the window's end.
  void InitChatList();
  void FreeChatList();
  // What the session list asks of this window.
  class ChatListHost;
  // The order lists' part of the set-up and of the window's messages.
  void InitOrderLists();
  // Makes the dispatch window (set up by the caller) with this window as parent.
  CZTDispatchDlg* NewDispatchDlg();
  // The contacts controller stops answering the dispatch window.
  void ForgetDispatchLookups();
  void ShowDispatchDlg();
  // The agent's photo from the cache, else downloaded into it.
  void ShowAgentPhoto();
  void OnPhotoDownloaded(bool ok, const std::wstring& path, const std::wstring& account, const std::wstring& date);
  // The message payloads, deleted however the message ends.
  void HandleOrderMessage(WPARAM wParam);
  void HandleAgentStateMessage(WPARAM wParam);
  // Posts a record copy as message 2040; the copy is deleted when it cannot be posted.
  bool PostIMRecord(gloox::CZTIMMessage* copy);
  void OnIMLinkState(int state);
  // A one-to-one IM record: call-centre and ticket notices, or a visitor's chat.
  void OnIMChatRecord(const gloox::CZTIMMessage& record);

  // A count in the one-digit counter (1-9) or the wider one (10 and more); both hidden below 1.
  static void ShowCounter(DuiLib::CControlUI* small, DuiLib::CControlUI* large, int count);
  std::wstring Text(const wchar_t* key, const wchar_t* defaultText) const;
  std::wstring AccountSection() const;
  std::wstring VersionedTitle(const std::wstring& name) const;
  DuiLib::CTabLayoutUI* Tab(const wchar_t* name);
  void SelectTab(const wchar_t* name, int page);
  void SetVisibleIf(const wchar_t* name, bool visible);
  void SetEnabledIf(const wchar_t* name, bool enabled);
  void SelectOption(const wchar_t* name, bool selected);
  int CurrentPage();
  std::wstring EditIdText();

  CZTClient* m_profile;
  int m_accountIndex;
  CZTMainDlgCallback* m_owner;
  CZTConfigIni m_ini;
  // The IM agents REST worker (the IM password); stopped before the window goes.
  CZTIMWebRequester m_imRequester;
  // The agent's IM link (presence, and its end at the close).
  std::unique_ptr<CZTIMClient> m_im;
  // Set by a login, cleared by its loss: a loss after a login retries sooner.
  bool m_imConnected = false;
  // Call-centre calls ("call") and tickets ("chat") told by IM and not viewed yet, oldest first.
  struct PendingIMNotice {
    std::wstring key;
    std::wstring kind;
    std::wstring name;
  };
  std::vector<PendingIMNotice> m_imNotices;
  std::unique_ptr<CZTWaitingUI> m_waiting;
  std::unique_ptr<CZTBillListUI> m_bills;
  // The cache file a photo download is writing now; empty when none runs.
  std::wstring m_photoDownload;
  std::unique_ptr<CZTSupportListUI> m_supportList;
  CZTChatRecord* m_chatRecord;
  // Made in InitChatList, deleted in FreeChatList.
  ChatListHost* m_chatListHost = nullptr;
  // The web chat windows' requests waiting for their replies, by context; the page token
  // requests are owned here until their token comes.
  std::map<int, HWND> m_chatRequesters;
  std::map<int, ZTPageTokenRequest*> m_chatTokenRequests;
  int m_nextChatContext = 0;
  CZTChatListUI* m_chatList = nullptr;
  std::unique_ptr<CZTUserListUI> m_userList;
  // The customer of the last add request, which its reply adds.
  ZTPendingCustomer m_pendingCustomer;
  std::wstring m_deleteGroupId;
  CZTUdpContainer* m_udp;
  bool m_presenceAnnounced = false;

  CZTMainSetDlg* m_settings = nullptr;
  CZTChangeSkinDlg* m_skinPicker = nullptr;
  CZTMessageBoxDlg* m_questionTip = nullptr;

  DuiLib::CTabLayoutUI* m_switch = nullptr;
  DuiLib::CControlUI* m_editId = nullptr;
  DuiLib::CComboUI* m_comboId = nullptr;
  DuiLib::CControlUI* m_connectButton = nullptr;
  DuiLib::CControlUI* m_cancelButton = nullptr;
  DuiLib::CProgressUI* m_progress = nullptr;
  DuiLib::CControlUI* m_lock1 = nullptr;
  DuiLib::CControlUI* m_lock2 = nullptr;
  DuiLib::CControlUI* m_notify = nullptr;
  DuiLib::CControlUI* m_notify2 = nullptr;
  DuiLib::CControlUI* m_morePrize = nullptr;
  DuiLib::CControlUI* m_horSupport = nullptr;
  DuiLib::CControlUI* m_horUser = nullptr;
  DuiLib::CListUI* m_searchList = nullptr;

  std::vector<ZTRecentIdEntry> m_recentIds;
  // The connect by ID running now.
  int m_progressValue = 0;
  int m_pendingSocket = -1;
  std::wstring m_connectTarget;  // the customer id of the last connect started, and its proxy
  std::wstring m_connectProxy;
  bool m_reached = false;

  bool m_allowClose = true;
  bool m_online = false;
  bool m_away = false;
  DWORD m_idleLimitMs = 0;
  bool m_acceptPending = false;
  bool m_noticesRequested = false;
  bool m_reopenDispatch = false;
  CZTDispatchDlg* m_dispatch = nullptr;
  // The dispatch window's requester at the contacts controller.
  ZTDispatchLookup m_dispatchLookup;
  int m_defaultPage = 0;
  int m_menuKind = -1;
  int m_backgroundIndex = -1;
  std::wstring m_questionId;
  std::wstring m_questionText;
  ZTMessageLink m_questionLink;
  std::wstring m_orderId;
  std::wstring m_orderType;
};

// What agentdesk's entry hands the UI controller: main windows over the hub's parts.
class CZTMainDlgFactory : public CZTMainWindowFactory {
 public:
  std::unique_ptr<CZTMainWindowInterface> CreateMainWindow(CZTSupportContainer& hub, int accountIndex,
                                                           CZTMainDlgCallback* owner) override;
};
