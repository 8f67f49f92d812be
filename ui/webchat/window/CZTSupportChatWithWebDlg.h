// The agent's chat window with one web or WeChat visitor. The visitor session list makes one per
// session and hosts it in the chat frame; the window reports only to its owner,
// CZTSupportChatWithWebDlgCallBack. The conversation is the web chat panel in "container_web";
// beside it the side panel "switch" holds the visitor's information with the contact, company and
// ticket panel, the chat record and the transfers. The window exchanges files with the visitor
// through cloudcourier, which moves them to and from object storage, and hands the panels'
// requests on to its owner.
//
// Main thread only. Other threads reach it by messages: WM_COPYDATA from cloudcourier (handled
// while cloudcourier's worker waits), 2049 tasks of the web request workers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/chat/CZTSupportChatWithWebUI.h"
#include "ui/chat/CZTWebContactPanel.h"
#include "ui/chat/CZTWindowImplChildrenChat.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/CZTWebChatWindow.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "ui/webchat/CZTCrmExternalDlg.h"
#include "ui/webchat/CZTRichEditUICallback.h"
#include "ui/webchat/CZTSmartQueryDlg.h"
#include "ui/webchat/CZTWebDlg.h"
#include "ui/webchat/ZTTransferNotice.h"
#include "ui/webchat/window/ZTCourierRecords.h"

class CWndUI;
class CZTChatRecordUI;
class CZTTransferUI;
class CZTWebChatSender;
class ZTWebCallbackBase;

// The storage account the window fills into its courier requests: [Storage] in config.ini.
struct ZTWebStorageAccount {
  std::wstring endpoint;  // host[:port] followed by "/"
  std::wstring urlBase;   // the object address base, ending in "/"
  std::wstring keyId;
  std::wstring keySecret;
  static ZTWebStorageAccount Read();
};

// A download through the IM request worker.
struct ZTDirectDownload {
  int tag = -1;
  int tryNumber = 1;
  std::wstring url;
  std::wstring fileName;
  std::wstring localPath;
};

class CZTSupportChatWithWebDlg : public CZTWindowImplChildrenChat,
                                 public CZTWebChatWindow,
                                 public CZTNotifyWindowCallback,
                                 public CZTSupportChatWithWebUICallback,
                                 public CZTWebContactPanelOwner,
                                 public CZTUserListUIDateChange,
                                 public CZTSmartQueryDlgCallback,
                                 public CZTCrmExternalDlgCallback,
                                 public CZTWebDlgCallback {
 public:
  static constexpr UINT kFlushTimer = 256;
  static constexpr UINT kIgnoredTimer = 257;
  static constexpr UINT kCtrlTimer = 1024;
  static constexpr UINT kFlushPeriodMs = 500;
  static constexpr UINT kPictureDownloaded = 2041;
  static constexpr UINT kAnswerPicturesReady = 2048;
  static constexpr UINT kWebTask = 2049;
  static constexpr UINT kScreenshotDone = 2388;
  static constexpr DWORD kSoundGapMs = 3000;
  static constexpr DWORD kClientInfoTimeoutMs = 50000;
  static constexpr int kDirectDownloadTimeoutMs = 20000;
  static constexpr int kDirectDownloadTries = 2;
  // Visitor files larger than this are neither offered nor fetched.
  static constexpr uint64_t kMaxTransferBytes = 0x7FFFFFFFull;
  static constexpr const wchar_t* kCloseNotice = L"__Close_By_Support__";
  static constexpr const wchar_t* kCourierClass = L"DuiCloudcourierDlg";
  static constexpr const wchar_t* kBucket = L"tolvane";
  // The ticket row "layout_ticketinfo" the window shows and hides is the contact panel's (it is
  // absent without the panel). skin-optional: layout_ticketinfo
  // Pages of "switch".
  static constexpr int kInfoPage = 0;
  static constexpr int kSmartWaitPage = 1;
  static constexpr int kSmartPage = 2;
  static constexpr int kCrmPage = 3;
  static constexpr int kRecordPage = 4;
  static constexpr int kTransferPage = 5;
  // The page tokens the window asks its owner for.
  static constexpr int kSmartQueryToken = 0;
  static constexpr int kTicketPageToken = 1;
  static constexpr int kBrowsingTrailToken = 2;
  static constexpr int kCrmPageHeight = 460;
  static constexpr int kWebPageHeight = 100;

  CZTSupportChatWithWebDlg(CZTClient* agent, CZTChatRecord* record, const std::wstring& text,
                           ZTChatWindowEntry* entry, CZTSupportChatWithWebDlgCallBack* owner);
  ~CZTSupportChatWithWebDlg() override;

  // CZTWebChatWindow.
  bool CreateChatWindow(const std::wstring& title) override;
  HWND GetHWND() const override { return m_hWnd; }
  HWND GetHWND() override { return m_hWnd; }
  bool IsVisible() const override;
  void Show(bool show, bool focus) override;
  void CenterWindow() override;
  void Close(UINT result) override;
  void AddToFrame(const std::wstring& title, const std::wstring& headPicture, bool show) override;
  void ShowChat() override;
  void SetFrameTitle(const std::wstring& title) override;
  void ShowFromNotice() override;
  void DetachOwner() override;
  void OnVisitorMessage(const std::wstring& sender, const std::wstring& text, const std::wstring& stamp) override;
  void ShowVisitorMessage(const std::wstring& sender, const std::wstring& text) override;
  void StartTimer256() override;
  void SetIMRequester(CZTIMWebRequester* requester) override { m_imRequester = requester; }
  void SetEarlierLines(const std::vector<ZTIMQueueItem>& lines) override;
  // The robot's chat history, then the agent's greeting.
  void ShowRobotHistory(const std::vector<ZTRobotHistoryEntry>& entries);
  void ClearChat() override;
  void ShowHistoryRecord(const std::map<std::wstring, std::wstring>& record) override;
  void OnPictureReady(const std::wstring& file, const std::wstring& key) override;
  void SetVisitorFields(const std::wstring& name, const std::wstring& phone, const std::wstring& note) override;
  void LoadSidePages(int kind, const std::wstring& token, const std::wstring& url) override;
  void OnTicketCreated(const ZTWebRows& rows) override;
  void OnCompanySearchResult(bool ok, const ZTWebRows& rows) override;
  void OnAddCompanyResult(bool ok, const ZTWebRows& rows) override;
  void OnBindingResult(bool ok, const std::wstring& value) override;
  void OnCompanyResult(bool ok, const ZTWebRows& rows, HWND window) override;
  void OnServiceInfoResult(bool ok, const ZTWebRows& rows, HWND window) override;
  void OnSaveContactResult(bool ok, const ZTWebRows& rows) override;

  // CZTNotifyWindowCallback.
  void OnNotifyView(const std::wstring& key, uint16_t kind) override;
  void OnNotifyAnswer(bool) override {}
  void OnNotifyClosed(CZTNotifyWindow* window) override;

  // CZTSupportChatWithWebUICallback: the chat panel's requests.
  void SendChatText(const std::wstring& visitorId, const std::wstring& visitorName,
                    const std::wstring& text) override;
  void ShowChatFrame(bool show) override;
  void FocusChatWindow() override;
  bool HasTicket() override;
  void StartTicketCreation() override;
  void DownloadFile(const std::wstring& url, const std::wstring& fileName, int position) override;
  void UploadPicture(std::wstring& localPath, std::wstring& fileName, std::wstring& result) override;

  // CZTWebContactPanelOwner: the contact panel's requests, handed on to the owner.
  void SaveContact(const std::wstring& visitorId, const std::wstring& companyId, const std::wstring& name,
                   const std::wstring& mobile, const std::wstring& fixedPhone, const std::wstring& note,
                   const std::wstring& crmContactId, const std::wstring& crmKey) override;
  void LookUpContact(const std::wstring& visitorId, const std::wstring& field, const std::wstring& value,
                     const std::wstring& flag, const std::wstring& crmKey, const std::wstring& name,
                     const std::wstring& note) override;
  void SearchCompanyName(const std::wstring& visitorId, const std::wstring& agentCompanyId, const std::wstring& text,
                         bool crmContacts) override;
  void AddUserCompanyName(const std::wstring& visitorId, const std::wstring& agentCompanyId,
                          const std::wstring& nameOrId, bool flag) override;
  void BindingUser(const std::wstring& companyId, const std::wstring& visitorId, const std::wstring& mobile) override;
  void ShowTimeInfo(const std::wstring& visitorId, const std::wstring& companyId) override;
  void CreateTicket(const std::wstring& visitorId) override;
  void QueryContacts(const std::vector<std::wstring>& keys, int flag, int kind) override;
  void NotifyContactChange(const std::wstring& crmKey, const std::wstring& crmContactId, const std::wstring& name,
                           const std::wstring& mobile) override;
  void ShowMessage(const std::wstring& text) override;
  using CZTWindowImplChildrenChat::ShowMessage;
  // The main window's contact list answers the contact panel's lookups here.
  void OnCompanyFound(CZTGroup* company, int tag) override;
  void OnContactSaved(const std::wstring& crmContactId) override;

  // The page windows' reports.
  void OnSmartQueryLoadState(int state) override;
  void OnSmartQueryText(const std::wstring& text) override;
  void OnOpenUrl(const std::wstring& url) override;

  // The agent's text to the visitor (or the room).
  void SendChatText(const std::wstring& text);
  // The agent's line: shown, then sent to the visitor.
  void SendText(const std::wstring& text);
  void SendInput();

  // File exchange.
  bool UploadFile(std::wstring& localPath, std::wstring& url, std::wstring& fileName, DWORD sizeLow,
                  DWORD sizeHigh, bool withItem);
  void UploadDroppedFiles(const std::vector<std::wstring>& paths);
  void CancelTransfer(int id);
  bool IsTransferRunning(int id) const;
  // The copy-data of a WM_COPYDATA; sender is its wParam.
  LRESULT OnCourierReply(HWND sender, const COPYDATASTRUCT* data);
  void OnDirectDownloadDone(int kind, std::string& body, intptr_t context);

  // Side panel: false when "r_vlayout" is missing.
  bool ShowSidePanel(int width, int page);
  void ShowTransferList();
  void ToggleChatRecord();
  void RequestClientInfo();

  // The side pages: the browsing trail over the chat, the smart query and the external CRM page
  // beside it, each a page window in a native host control of this window.
  void ToggleWebPage();
  void PlaceWebPage(bool belowLabel);
  void FoldWebPage();
  void ShowSmartQuery();
  void OnSmartQueryButton();
  // Ctrl pressed for the third time within the pauses: a smart search of the selected text.
  void SearchSelection();
  void CreateCrmPanel();
  void ToggleCrmPage();
  // The address the CRM page loads for this visitor; empty without the profile's page address.
  std::wstring CrmPageUrl() const;
  CZTWebDlg* GetWebPage() const { return m_webDlg; }
  CZTSmartQueryDlg* GetSmartQuery() const { return m_smartQuery; }
  CZTCrmExternalDlg* GetCrmPage() const { return m_crmDlg; }
  int GetWebPageState() const { return m_webState; }
  bool IsSmartQueryLoaded() const { return m_smartLoaded; }
  HWND GetWebPageHost() const { return m_webHostWnd; }

  // Where downloads land: the program folder's "UserData\Download\".
  static std::wstring DownloadFolder();
  // The object key's name part of an upload (without the folder part).
  static std::wstring MakeKeyName(const std::wstring& supportId, const SYSTEMTIME& time, DWORD tick,
                                  const std::wstring& fileName);
  // A download address taken apart: false when it has no "://", no "." after it or no "/".
  static bool SplitObjectUrl(const std::wstring& url, std::wstring& bucket, std::wstring& endpoint,
                             std::wstring& objectKey);
  // A file name the visitor gave, as it may be written into the download folder: no folder part,
  // no "..", no characters a Windows name may not hold. Empty when nothing usable is left.
  static std::wstring SafeFileName(const std::wstring& name);

  // The hosted panels; null until the window is made (or when their layouts are missing).
  CZTSupportChatWithWebUI* GetChatPanel() const { return m_chat; }
  CZTWebContactPanel* GetContactPanel() const { return m_contact; }
  size_t GetUploadCount() const { return m_uploads.size(); }
  size_t GetDownloadCount() const { return m_downloads.size(); }
  int GetNextTransferId() const { return m_nextTransferId; }
  HWND GetCourierWindow() const { return m_courier; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTSupportChatWithWebDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"chat_web_dlg_new.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 public:
  void FocusInput() override;
  void ResizeChat(int width, int height) override;
  void HideBrowsers() override;

 private:
  std::wstring VisitorId() const;
  std::wstring VisitorName() const;
  std::wstring RoomName() const;
  bool IsWeChat() const;
  std::wstring Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const;
  bool CheckLeaveState();
  void OnClickControl(DuiLib::TNotifyUI& msg);
  void PostTask(ZTWebCallbackBase* task);
  void AddPanels();
  void CreatePageWindows();
  void CreateSmartQuery();
  void AdoptPageWindow(HWND page, HWND host) const;
  int CrmPageWidth() const;
  bool TicketsOn() const;
  void ShowNamed(const wchar_t* name, bool show);
  // The page-side clicks; false for a control that is none of theirs.
  bool OnPageClick(const std::wstring& name);

  // Sends a request, starting cloudcourier when its window is gone; 0 when it could not be sent.
  LRESULT SendToCourier(ZTCourierRequest& request);
  bool FindCourier(bool start);
  void StartCloudcourier();
  void SendCancel(int id, bool start);
  void EndItem(bool upload, int id);
  void AfterItemRemoved();
  void RemoveItem(std::map<int, CZTTransferUI*>& items, int id);
  std::vector<ZTTransferNotice> OpenLinks(const std::wstring& line, const std::wstring& localPath,
                                          std::wstring& text) const;
  ZTCourierRequest NewRequest() const;

  CZTClient* m_agent;
  CZTChatRecord* m_record;
  ZTChatWindowEntry* m_entry;
  CZTSupportChatWithWebDlgCallBack* m_owner;
  CZTIMWebRequester* m_imRequester = nullptr;
  std::unique_ptr<CZTWebChatSender> m_sender;
  CZTSupportChatWithWebUI* m_chat = nullptr;  // the layout's once added
  CZTWebContactPanel* m_contact = nullptr;     // the layout's once added
  CZTChatRecordUI* m_recordView = nullptr;  // the tab layout's once added
  DuiLib::CTabLayoutUI* m_switch = nullptr;
  DuiLib::CContainerUI* m_transferList = nullptr;
  CZTNotifyWindow* m_notice = nullptr;
  ZTWebStorageAccount m_storage;

  std::wstring m_ticketId;
  std::wstring m_autoLoginFormat;
  std::wstring m_ticketPath;
  bool m_recordShown = false;
  bool m_hasTicket = false;
  bool m_closing = false;
  double m_createdAt = 0;
  DWORD m_lastSoundTick = 0;
  bool m_soundPlayed = false;
  int m_ctrlPresses = 0;
  // The page windows delete themselves with their windows, children of the hosts, which are
  // children of this window.
  CZTWebDlg* m_webDlg = nullptr;
  CZTSmartQueryDlg* m_smartQuery = nullptr;
  CZTCrmExternalDlg* m_crmDlg = nullptr;
  CWndUI* m_webHost = nullptr;  // the controls, owned by the control tree
  CWndUI* m_smartHost = nullptr;
  CWndUI* m_crmHost = nullptr;
  HWND m_webHostWnd = nullptr;
  HWND m_smartHostWnd = nullptr;
  HWND m_crmHostWnd = nullptr;
  int m_webState = -1;  // -1 never opened, 1 shown, 0 folded
  bool m_smartLoaded = false;
  int m_nextTransferId = 0;
  HWND m_courier = nullptr;
  std::map<int, CZTTransferUI*> m_uploads;
  std::map<int, CZTTransferUI*> m_downloads;
};
