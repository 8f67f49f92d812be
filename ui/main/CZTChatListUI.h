// The main window's controller of the visitors who reach the agent through the IM service (web
// and WeChat visitors). It has no window of its own: it works on the main window's controls
// "chat_cur_list" (visitors served now), "chat_old_list" (served before), the queue panel
// ("chat_queue_list" and its tip), the left messages "_message_list", the counters and the
// chat-record viewer in "hor_record". It keeps at most one web chat window per visitor, made by
// the installed CZTWebChatWindowFactory, and reports to the main window through
// CZTChatListUICallback. Its calls to the IM agents REST service are those of CZTChatListRest.
//
// Main thread only: IM records arrive through the main window's message 2040, REST results as
// message 2049 tasks (the end-of-service reply excepted, see CZTChatListRest), the rest from
// notifications and timer 513.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "UIlib.h"
#include "im/CZTChatListRest.h"
#include "im/CZTIMMessage.h"
#include "im/ZTChatSessionItem.h"
#include "im/ZTIMControlMessage.h"
#include "ui/main/CZTWebChatWindow.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "ui/webchat/CZTLeaveMessageDlg.h"

class CZTChatRecord;
class CZTClient;
class CZTIMWebRequester;
class ZTWebCallbackBase;

// A web chat window's request for a page token, answered through OnPageToken.
struct ZTPageTokenRequest {
  HWND window = nullptr;
  int kind = 0;
  std::wstring url;
};

// What the session list asks of the main window.
class CZTChatListUICallback {
 public:
  virtual ~CZTChatListUICallback() = default;
  virtual void SetNoUnread(bool none) = 0;
  virtual void SetLeftMessageCount(int count) = 0;
  virtual void RequestLeftMessages() = 0;
  virtual void ReplyLeftMessage(const std::wstring& messageId, const std::wstring& reply) = 0;
  virtual void DispatchFromMessage(const std::wstring& content, const std::wstring& mobile) = 0;
  virtual void IgnoreLeftMessage(int menuIndex, const std::wstring& messageId) = 0;
  virtual void SaveVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) = 0;
  virtual void SaveContact(HWND window, const std::wstring& fields) = 0;
  virtual void SearchContact(HWND window, const std::wstring& field, const std::wstring& text) = 0;
  virtual void CreateTicket(const std::wstring& user, HWND window) = 0;
  virtual void LoadUnclosedTicket(const std::wstring& user, const std::wstring& ticketId, HWND window) = 0;
  // The record is the callee's from here on; it comes back through OnPageToken.
  virtual void RequestPageToken(ZTPageTokenRequest* request) = 0;
  virtual void CreateKnowledge(const std::wstring& question, const std::wstring& answer) = 0;
  virtual void SearchCompanyName(HWND window, const std::wstring& name) = 0;
  virtual void AddUserCompanyName(HWND window, const std::wstring& user, const std::wstring& company) = 0;
  virtual void BindingUser(HWND window, const std::wstring& user, const std::wstring& companyId) = 0;
  virtual void ShowTimeInfo(HWND window, const std::wstring& companyId) = 0;
  virtual void SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring& custom) = 0;
  virtual void SendRoomMessage(const std::wstring& roomName, const std::wstring& text) = 0;
  // notify: the service end message goes into the room; otherwise the room is left.
  virtual void EndRoomService(const std::wstring& roomName, bool notify) = 0;
  // since: local time of the oldest history wanted; empty for none.
  virtual void JoinRoom(const std::wstring& roomName, const std::wstring& since) = 0;
  // Posts the task (message 2049) to the main window, whose thread runs it.
  virtual void PostTask(ZTWebCallbackBase* task) = 0;
  virtual void ActivateMainWindow() = 0;
  // The main window's contact list: contacts looked up by keys (answered to the watcher's
  // OnCompanyFound with kind as its tag), a CRM contact that changed (its CRM contact id answered
  // to the watcher's OnContactSaved), and the watcher's end.
  virtual void QueryContacts(CZTUserListUIDateChange* watcher, const std::vector<std::wstring>& keys, int flag,
                             int kind) = 0;
  virtual void NotifyContactChange(CZTUserListUIDateChange* watcher, const std::wstring& crmKey,
                                   const std::wstring& crmContactId, const std::wstring& name,
                                   const std::wstring& mobile) = 0;
  virtual void RemoveContactWatcher(CZTUserListUIDateChange* watcher) = 0;
};

// One left message of a visitor.
struct ZTLeftMessage {
  std::wstring id;
  std::wstring content;
  std::wstring mobile;
  std::wstring email;
  std::wstring extra;  // kept, not shown
  std::wstring time;
};

// A room to leave a while after its service ended (timer 513).
struct ZTRoomLeave {
  DWORD tick = 0;
  std::wstring roomName;
};

class CZTChatListUI : public CZTChatListRest,
                      public CZTLeaveMessageDlgCallback,
                      public CZTSupportChatWithWebDlgCallBack,
                      public CZTNotifyWindowCallback {
 public:
  static constexpr UINT kRoomLeaveTimer = 513;
  static constexpr UINT kRoomLeavePeriodMs = 5500;
  static constexpr DWORD kRoomLeaveDelayMs = 5000;
  static constexpr int kRowHeight = 24;
  static constexpr int kDefaultChatLimit = 10;

  CZTChatListUI(HWND mainWnd, DuiLib::CPaintManagerUI* manager, CZTChatRecord* chatRecord, CZTClient* agent,
                CZTChatListUICallback* callback, CZTIMWebRequester* imRequester);
  ~CZTChatListUI() override;
  CZTChatListUI(const CZTChatListUI&) = delete;
  CZTChatListUI& operator=(const CZTChatListUI&) = delete;

  void Init();
  void Notify(DuiLib::TNotifyUI& msg);
  void SetIMOnline(bool online);

  // IM records and the web chat windows.
  void OpenChat(const ZTIMQueueItem& msg);
  void ShowLastChat();
  void OpenChatWith(const std::wstring& user, const std::wstring& name);
  void ShowWebChatRecord(const std::map<std::wstring, std::wstring>& record);
  void OnPictureReady(const std::wstring& user, const std::wstring& file, const std::wstring& key);
  void OnVisitorInfo(const ZTTextQuad& info);
  void UpdateChatTitle(const ZTWebRows& rows, HWND window);
  void UpdateTicketInfo(const ZTWebRows& rows, HWND window);
  void OnPageToken(ZTPageTokenRequest* request, const std::wstring& token);
  void OnCompanySearchResult(bool ok, const ZTWebRows& rows, HWND window);
  void OnAddCompanyResult(bool ok, const ZTWebRows& rows, HWND window);
  void OnBindingResult(bool ok, const std::wstring& value, HWND window);
  void OnCompanyInfoResult(bool ok, const ZTWebRows& rows, HWND window);
  void OnServiceInfoResult(bool ok, const ZTWebRows& rows, HWND window);
  void OnSaveContactResult(bool ok, const ZTWebRows& rows, HWND window);

  // Left messages.
  void ShowLeftMessages(const ZTWebRows& rows);
  void OnReplyResult(bool ok);
  // The left message last answered, dispatched or dismissed in the reply window.
  const std::wstring& GetCurrentMessageId() const { return m_replyMsgId; }
  void AddLeftMessageItem(const ZTLeftMessage& message);
  void RemoveLeftMessage(const std::wstring& id);
  ZTLeftMessage FindLeftMessage(const std::wstring& id) const;
  void UpdateLeftMessageCount();

  // Lookups and the lists.
  ZTChatWindowEntry* FindChatWindow(const std::wstring& user) const;
  bool HasChatWindow(const std::wstring& user) const { return FindChatWindow(user) != nullptr; }
  ZTChatWindowEntry* FindChatWindowByHwnd(HWND window) const;
  void AddToOldList(const ZTChatSessionItem& item);
  void ActivateChat(const ZTChatSessionItem& item, const std::wstring& name);
  void CloseChat(const std::wstring& user);

  // The queue and the control messages.
  void OnQueueMessage(const ZTIMControlMessage& message);
  void OnServiceControlMessage(const ZTIMControlMessage& message);
  void OnAppraiseResult(const ZTIMControlMessage& message);

  // CZTChatListRest: what the list shows.
  void AddToCurList(const ZTChatSessionItem& item, const std::wstring& name, const std::wstring& kind) override;
  void UpdateCounters() override;
  void UpdateQueueTip() override;
  void ShowQueueList(int mode) override;
  void AcceptSession(const ZTChatSessionItem& item, const std::vector<ZTIMQueueItem>& earlierLines) override;
  void OnIMControlMessage(const ZTIMQueueItem& item) override;

  // CZTLeaveMessageDlgCallback.
  void OnReplyMessage(const std::wstring& messageId, const std::wstring& reply) override;
  void OnLeaveMessageDlgClosed(CZTLeaveMessageDlg* dialog) override;
  void OnHandleMessage(const std::wstring& messageId, const std::wstring& content, const std::wstring& mobile,
                       int index) override;
  void OnCreateKnowledge(const std::wstring& question, const std::wstring& answer) override;

  // CZTSupportChatWithWebDlgCallBack.
  void OnChatRead(const std::wstring& user) override;
  void OnChatWindowFinal(CZTWebChatWindow* window) override;
  void SaveVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) override;
  void SaveContact(HWND window, const std::wstring& fields) override;
  void SearchContact(HWND window, const std::wstring& field, const std::wstring& text) override;
  void ReduceUnread(int count) override;
  void RequestPageToken(int kind, HWND window, const std::wstring& url) override;
  void SearchCompanyName(HWND window, const std::wstring& name) override;
  void AddUserCompanyName(HWND window, const std::wstring& user, const std::wstring& company) override;
  void BindingUser(HWND window, const std::wstring& user, const std::wstring& companyId) override;
  void ShowTimeInfo(HWND window, const std::wstring& companyId) override;
  void QueryContacts(CZTUserListUIDateChange* watcher, const std::vector<std::wstring>& keys, int flag,
                     int kind) override;
  void NotifyContactChange(CZTUserListUIDateChange* watcher, const std::wstring& crmKey,
                           const std::wstring& crmContactId, const std::wstring& name,
                           const std::wstring& mobile) override;
  void RemoveContactWatcher(CZTUserListUIDateChange* watcher) override;
  void CreateTicket(const std::wstring& user, HWND window) override;
  void SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring& custom) override;
  void SendRoomMessage(const std::wstring& roomName, const std::wstring& text) override;
  void EndChatService(const std::wstring& roomName) override;

  // CZTNotifyWindowCallback: the queue reminder.
  void OnNotifyView(const std::wstring& key, uint16_t kind) override;
  void OnNotifyAnswer(bool) override {}
  void OnNotifyClosed(CZTNotifyWindow* window) override;

  // For the main window and its tests.
  const std::vector<ZTChatSessionItem>& GetCurSessions() const { return m_curSessions; }
  const std::vector<ZTChatSessionItem>& GetOldSessions() const { return m_oldSessions; }
  const std::vector<ZTChatSessionItem>& GetQueue() const { return m_queue; }
  const std::vector<ZTLeftMessage>& GetLeftMessages() const { return m_leftMessages; }
  const std::vector<ZTRoomLeave>& GetPendingRoomLeaves() const { return m_pendingRoomLeaves; }
  int GetUnreadCount() const { return m_unreadCount; }
  int GetChatMode() const { return m_chatMode; }
  int GetChatLimit() const { return m_chatLimit; }
  CZTNotifyWindow* GetQueueNotify() const { return m_pQueueNotify; }
  CZTLeaveMessageDlg* GetLeaveMessageDlg() const { return m_pLeaveMessageDlg; }
  static CZTWebChatWindow* WindowOf(const ZTChatWindowEntry* entry) {
    return entry ? static_cast<CZTWebChatWindow*>(entry->window) : nullptr;
  }

 protected:
  // CZTChatListRest.
  void PostTask(ZTWebCallbackBase* task) override;
  void JoinRoom(const std::wstring& roomName, const std::wstring& since) override;
  void SetNoUnread(bool none) override;
  void ActivateMainWindow() override;
  void ShowMessageBox(const std::wstring& text, bool ownedByMainWindow) override;
  void ClearChat(ZTChatWindowEntry& entry) override;

 private:
  template <typename T>
  T* Find(const wchar_t* name, const wchar_t* interfaceName) const {
    DuiLib::CControlUI* control = m_pManager ? m_pManager->FindControl(name) : nullptr;
    return control ? static_cast<T*>(control->GetInterface(interfaceName)) : nullptr;
  }
  DuiLib::CControlUI* FindControl(const wchar_t* name) const { return m_pManager ? m_pManager->FindControl(name) : nullptr; }
  bool HasTicketRight() const;
  bool HasWebChatRight() const;
  bool HasDispatchRight() const;
  bool IsMerged() const;
  std::wstring AgentAccount() const;
  // A row of a session list: one label with HTML text.
  DuiLib::CListContainerElementUI* NewRow(const std::wstring& text, const std::wstring& tooltip, DWORD color) const;
  static void Erase(std::vector<ZTChatSessionItem>& list, const std::wstring& user);
  static ZTChatSessionItem* Lookup(std::vector<ZTChatSessionItem>& list, const std::wstring& user);
  int IndexOf(const std::vector<ZTChatSessionItem>& list, const std::wstring& user) const;
  void RemoveCurRow(const std::wstring& user);
  void FitCurList();
  void RemoveEntry(ZTChatWindowEntry* entry);
  // A window for the entry made and created (the title given); false when none could be made.
  bool MakeWindow(ZTChatWindowEntry* entry, const std::wstring& initialText, const std::wstring& title);
  // Shows a window as the opening rules say: in the chat frame when merged, else centred.
  void ShowWindowOf(CZTWebChatWindow* window, const std::wstring& title, const std::wstring& headPicture);
  std::wstring TicketTitle(const ZTChatWindowEntry& entry) const;
  void OnRoomLeaveTimer();
  void OnQueueTitleClick();
  void OnQueueRowActivate();
  void OnLeftMessageOperation(DuiLib::CControlUI* button);
  void ShowReminder(const ZTChatSessionItem& item);

  HWND m_hMainWnd;
  DuiLib::CPaintManagerUI* m_pManager;
  DuiLib::CDialogBuilder m_itemBuilder;
  CZTChatListUICallback* m_pCallback;
  CZTChatRecord* m_pChatRecord;
  CZTNotifyWindow* m_pQueueNotify = nullptr;
  std::wstring m_queueAlertUser;
  DuiLib::CListUI* m_pCurList = nullptr;
  DuiLib::CListUI* m_pOldList = nullptr;
  DuiLib::CListUI* m_pMessageList = nullptr;
  CZTWebChatRecordView* m_pRecordUI = nullptr;
  CZTIMWebRequester* m_pIMRequester;
  std::vector<ZTLeftMessage> m_leftMessages;
  std::vector<ZTChatSessionItem> m_oldSessions;
  std::wstring m_replyMsgId;
  std::wstring m_lastChatUser;
  std::wstring m_agentImUser;
  CZTClient* m_pAgent;
  std::vector<ZTRoomLeave> m_pendingRoomLeaves;
  CZTLeaveMessageDlg* m_pLeaveMessageDlg = nullptr;
};
