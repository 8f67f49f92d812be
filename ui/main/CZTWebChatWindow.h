// What the visitor session list needs of a web visitor's chat window, of the owner interface it
// implements for those windows, and of the chat-record viewer it shows in the main window. The
// windows themselves are made by an installed CZTWebChatWindowFactory (the program installs the
// chat windows' own factory; tests install theirs); without one the list opens no windows.
//
// Main thread only.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "im/CZTIMMessage.h"
#include "im/ZTChatSessionItem.h"

namespace DuiLib {
class CContainerUI;
class CPaintManagerUI;
struct TNotifyUI;
}  // namespace DuiLib

class CZTChatRecord;
class CZTClient;
class CZTIMWebRequester;
class CZTUserListUIDateChange;
class CZTWebChatWindow;

// The owner of the web chat windows (the session list). Operations 2-4 and 7-13 hand the window's
// requests on to the main window unchanged.
class CZTSupportChatWithWebDlgCallBack {
 public:
  virtual ~CZTSupportChatWithWebDlgCallBack() = default;
  virtual void OnChatRead(const std::wstring& user) = 0;
  // The window had its final message; the owner deletes it.
  virtual void OnChatWindowFinal(CZTWebChatWindow* window) = 0;
  virtual void SaveVisitorInfo(const std::wstring& visitorId, const std::wstring& info, int infoType) = 0;
  virtual void SaveContact(HWND window, const std::wstring& fields) = 0;
  virtual void SearchContact(HWND window, const std::wstring& field, const std::wstring& text) = 0;
  virtual void ReduceUnread(int count) = 0;
  virtual void RequestPageToken(int kind, HWND window, const std::wstring& url) = 0;
  virtual void SearchCompanyName(HWND window, const std::wstring& name) = 0;
  virtual void AddUserCompanyName(HWND window, const std::wstring& user, const std::wstring& company) = 0;
  virtual void BindingUser(HWND window, const std::wstring& user, const std::wstring& companyId) = 0;
  virtual void ShowTimeInfo(HWND window, const std::wstring& companyId) = 0;
  virtual void CreateTicket(const std::wstring& user, HWND window) = 0;
  virtual void SendChatMessage(const std::wstring& user, const std::wstring& body, const std::wstring& custom) = 0;
  virtual void SendRoomMessage(const std::wstring& roomName, const std::wstring& text) = 0;
  // The agent ended the visitor's service in the window.
  virtual void EndChatService(const std::wstring& roomName) = 0;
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

using ZTWebRows = std::vector<std::wstring>;

// One visitor's chat window, as the session list drives it. It reads the visitor's texts from
// the entry it was made with.
class CZTWebChatWindow {
 public:
  virtual ~CZTWebChatWindow() = default;

  // The window itself: made without a parent; false when it could not be made.
  virtual bool CreateChatWindow(const std::wstring& title) = 0;
  virtual HWND GetHWND() const = 0;
  virtual bool IsVisible() const = 0;
  virtual void Show(bool show, bool focus) = 0;
  virtual void CenterWindow() = 0;
  virtual void Close(UINT result) = 0;
  // Merged chat windows: handed to the chat frame (shown there or kept pending), brought forward
  // in it, retitled in it.
  virtual void AddToFrame(const std::wstring& title, const std::wstring& headPicture, bool show) = 0;
  virtual void ShowChat() = 0;
  virtual void SetFrameTitle(const std::wstring& title) = 0;
  // Shown as its own notice would show it when clicked.
  virtual void ShowFromNotice() = 0;
  // Afterwards the window reports nothing.
  virtual void DetachOwner() = 0;

  virtual void OnVisitorMessage(const std::wstring& sender, const std::wstring& text, const std::wstring& stamp) = 0;
  virtual void ShowVisitorMessage(const std::wstring& sender, const std::wstring& text) = 0;
  virtual void StartTimer256() = 0;
  virtual void SetIMRequester(CZTIMWebRequester* requester) = 0;
  virtual void SetEarlierLines(const std::vector<ZTIMQueueItem>& lines) = 0;
  virtual void ClearChat() = 0;
  virtual void ShowHistoryRecord(const std::map<std::wstring, std::wstring>& record) = 0;
  virtual void OnPictureReady(const std::wstring& file, const std::wstring& key) = 0;
  virtual void SetVisitorFields(const std::wstring& name, const std::wstring& phone, const std::wstring& note) = 0;
  virtual void LoadSidePages(int kind, const std::wstring& token, const std::wstring& url) = 0;

  // Web API results for this window.
  virtual void OnTicketCreated(const ZTWebRows& rows) = 0;
  virtual void OnCompanySearchResult(bool ok, const ZTWebRows& rows) = 0;
  virtual void OnAddCompanyResult(bool ok, const ZTWebRows& rows) = 0;
  virtual void OnBindingResult(bool ok, const std::wstring& value) = 0;
  virtual void OnCompanyResult(bool ok, const ZTWebRows& rows, HWND window) = 0;
  virtual void OnServiceInfoResult(bool ok, const ZTWebRows& rows, HWND window) = 0;
  virtual void OnSaveContactResult(bool ok, const ZTWebRows& rows) = 0;
};

// The chat-record viewer of the session page: a control in "hor_record", owned by it.
class CZTWebChatRecordView {
 public:
  virtual ~CZTWebChatRecordView() = default;
  virtual bool IsShown() const = 0;
  virtual void Show(bool show) = 0;
  virtual void SetSource(CZTChatRecord* store, const std::wstring& selfAccount, const std::wstring& peerAccount,
                         const std::wstring& selfName, const std::wstring& peerName) = 0;
  virtual void ShowLastPage() = 0;
  virtual void OnNotify(DuiLib::TNotifyUI& msg) = 0;
};

class CZTWebChatWindowFactory {
 public:
  virtual ~CZTWebChatWindowFactory() = default;
  // A window not made yet (CreateChatWindow follows); null when there is none to be had.
  virtual CZTWebChatWindow* NewChatWindow(CZTClient* agent, CZTChatRecord* record, const std::wstring& initialText,
                                          ZTChatWindowEntry* entry, CZTSupportChatWithWebDlgCallBack* owner) = 0;
  // The viewer added to host and made with the main window's handle and paint manager; null for none.
  virtual CZTWebChatRecordView* NewRecordView(DuiLib::CContainerUI* host, HWND mainWindow,
                                              DuiLib::CPaintManagerUI* manager) = 0;
};

// The factory the session lists use from now on; null for none. Not owned.
void SetWebChatWindowFactory(CZTWebChatWindowFactory* factory);
CZTWebChatWindowFactory* GetWebChatWindowFactory();
