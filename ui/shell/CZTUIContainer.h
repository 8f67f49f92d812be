// The one UI controller of agentdesk: it owns the login window, the progress window, the main
// window and the version window, keeps the tray icon and the main menu, and shows the prompts and
// notices of a support session. It turns the windows' requests into calls on the hub's
// CZTUIContainerCallback, and the hub tells it of the sign-in, the tunnel and the sessions
// through CZTUIContainerInterface.
//
// The main window comes from the factory it is given (the program's entry hands the real one in);
// without one it makes a plain frame (CZTMainFrame).
//
// Main thread only.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session/CZTUIContainerCallback.h"
#include "transport/ZTOperateInfo.h"
#include "ui/shell/CZTChatFrameFactory.h"
#include "ui/shell/CZTLoginDlgCallback.h"
#include "ui/shell/CZTMainWindowInterface.h"
#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTMessageBoxDlg.h"
#include "ui/shell/CZTNotifyWindow.h"
#include "ui/shell/CZTProgressDlg.h"
#include "ui/shell/CZTTrayIcon.h"
#include "ui/shell/CZTTransparentDlg.h"
#include "ui/shell/CZTVersionDlg.h"
#include "ui/shell/ZTOEMWebRequester.h"

class CZTLoginDlg;
class CZTSupportContainer;

class CZTUIContainer : public CZTUIContainerInterface,
                       public CZTLanguageCallback,
                       public CZTMenuDlgCallback,
                       public CZTLoginDlgCallback,
                       public CZTMainDlgCallback,
                       public CZTMessageBoxDlgCallback,
                       public CZTVersionDlgCallback,
                       public CZTNotifyWindowCallback,
                       public CZTProgressDlgCallBack,
                       public CZTSelectSupportDlgCallback,
                       public CZTTransparentDlgCallback {
 public:
  static constexpr const wchar_t* kSection = L"UIContainer";
  static constexpr UINT kRefusedCloseMs = 4500;

  // factory: null makes the plain frame as the main window.
  explicit CZTUIContainer(CZTSupportContainer& hub, CZTMainWindowFactory* factory = nullptr);
  ~CZTUIContainer() override;
  // The chat frame's maker (none: every chat window stays free).
  void SetChatFrameFactory(CZTChatFrameFactory* factory) { m_chatFrames = factory; }
  CZTColleagueChooser* GetColleagueChooser() const { return m_colleagueChooser; }
  CZTUIContainer(const CZTUIContainer&) = delete;
  CZTUIContainer& operator=(const CZTUIContainer&) = delete;

  // CZTUIContainerInterface: the hub's calls.
  bool Init(HINSTANCE instance, CZTUIContainerCallback* hub) override;
  void Release() override;
  HWND GetMainWindow() override;
  bool IsShowingLoginDialog() override;
  void ShowMainOrLoginWindow() override { ShowMainWindow(); }
  void ShowMessage(const std::wstring& text) override;
  void OnLoginFailed() override;
  void ResetLogin() override;
  void CreateMainDialog() override;
  void OnTunnelLoginResult(bool ok) override;
  void OnOffline() override;
  void OnKickout() override;
  void CloseDialogs(bool hideOnly) override;
  void OnWaitingAccept() override;
  void ForwardToUserList() override;
  // The windows' own keys (Enter and Esc of a dialog) before the loop dispatches the message.
  bool TranslateMessage(MSG* msg) override;
  // The main window as the hub's sessions see it, when the main window is one.
  CZTMainDlgInterface* GetMainDlg() override;
  void OnOpenManagementPage(const std::wstring& token, const std::wstring& value1,
                            const std::wstring& value2) override;
  void SetOwnCompanySupports(const std::vector<std::wstring>& items) override;
  void SetParentCompanySupports(const std::vector<std::wstring>& items) override;
  // Connection progress, prompts and notices of a session.
  void OnConnectRefused() override;
  void OnConnected(const std::wstring& peer, const std::wstring& proxy) override;
  void OnVncSocketOpened(const std::wstring& peer, uint16_t index) override;
  void OnVncSocketClosed(const std::wstring& peer, uint16_t index) override;
  // closing: the stream's first packet was seen, so the connection ends with it.
  void OnChatSocketClosed(const std::wstring& peer, uint16_t index, bool closing) override;
  void ShowChatNotify(const std::wstring& customer, const std::wstring& name, uint16_t index,
                      const std::wstring& messageTime) override;
  // urge_service of a queued customer.
  void OnAskService(const std::string& peer, const ZTKeyValueMessage& message) override;
  void ShowClientNotify(const std::string& peer, const std::wstring& senderName, const std::wstring& title,
                        const std::wstring& content, const std::wstring& messageTime) override;
  bool AddContinueServiceRequest(const std::wstring& peer, const ZTOperateInfo& record,
                                 const std::wstring& dateTime) override;
  void ShowSelectSupportDlg(const std::wstring& target, const ZTOperateInfo& record,
                            const std::wstring& loginName) override;
  void ForwardOperateToOwner(const std::wstring& target, uint16_t index) override;
  void OnAskContinueService(const std::string& peer, const std::wstring& agentTitle, const ZTOperateInfo& record,
                            const std::wstring& messageTime, HWND window) override;
  void OnContinueServiceAnswer(HWND window, bool accepted, const std::string& peer, const std::wstring& agentTitle,
                               const ZTOperateInfo& record, const std::wstring& messageTime) override;
  bool AddShownAppraisal(const std::string& peer, uint16_t index) override;
  void ShowAppraiseDlg(const std::string& peer, uint16_t index, const ZTKeyValueMessage& values) override;
  // A launcher's sign-in: the login window signs in with that account.
  void LoginWith(const std::wstring& userName, const std::wstring& password) override;
  // The start links' connects go to the main window; a remote link waits while it connects.
  bool ConnectByStartLink(const std::wstring& customerId, const std::wstring& customInfo) override;
  void ShowSwitchTip(const std::wstring& result) override;
  // The hand-over tip while it is shown (for the tests).
  CZTTransparentDlg* GetSwitchTip() const { return m_switchTip; }
  bool ConnectForLink(const std::wstring& uniqueId, const std::wstring& connectToken, int flag,
                      const std::wstring& customInfo, const std::wstring& sessionId) override;

  // The window every box and prompt of the controller is placed over: the main window when it
  // exists, else the login window.
  HWND GetOwnerWindow();
  void ShowMainMenu(HWND owner, int x, int y, bool fromLogin);
  void SetTrayIcon(int state) { m_tray.SetTrayIcon(state); }

  // CZTLanguageCallback.
  void OnLanguageChanged() override;
  // CZTMenuDlgCallback: the main menu's choice.
  void OnMenuItemClick(int menuId, int itemId) override;
  void OnMenuClosed(CZTMenuDlg*) override {}

  // CZTLoginDlgCallback.
  void OnLogin(const std::wstring& name, const std::wstring& password) override;
  void OnCancelLogin(const std::wstring& name) override;
  void ShowLanguageMenu(HWND window, int x, int y) override { ShowMainMenu(window, x, y, true); }
  void OnLoginWaitOver(bool flag) override;
  void OnLoginDialogFinal(CZTLoginDlg* dialog) override;
  void GetTrayIconRect(RECT& rect) override;
  void OnTrayMouseLeave() override;
  void CloseQATip() override;
  bool ShowQATip() override;
  void ShowMainWindow() override;
  void OpenProductHome() override;
  void OnLogout() override;
  void OnExit() override;
  void SetTrayIconState(bool normal) override { m_tray.SetTrayIconState(normal); }
  void StartTrayFlash() override { m_tray.StartFlash(); }
  void StopTrayFlash() override { m_tray.StopFlash(); }
  bool IsTrayFlashing() override { return m_tray.IsFlashing(); }
  void BringMainToFront() override;
  void EnableAskOption() override;
  void SetMessageCount(int count) override;
  void HideMessageCounts() override;

  // CZTMainDlgCallback.
  void ActivateChat(const std::wstring& peer, uint16_t index) override;
  bool GetTrayIconRect(RECT* rect) override;
  void StartTrayMessageIcon() override { m_tray.StartMessageIcon(); }
  void StopTrayMessageIcon() override { m_tray.StopMessageIcon(); }
  bool ConnectById(const std::wstring& id, const std::wstring& proxy, bool agent, uint16_t* index,
                   ZTConnectUserInfo* record, bool flag) override;
  void CancelConnect(const std::wstring& id, const std::wstring& proxy, uint16_t index) override;
  void OnShowMenu(HWND window, int x, int y) override { ShowMainMenu(window, x, y, false); }
  void SaveAndSendNotification(const std::wstring& peer, const std::wstring& title, const std::wstring& content,
                               const std::wstring& datetime) override;
  void SendAnswerQuestion(const std::wstring& peer, const std::wstring& question) override;
  void SendOrderReply(const std::wstring& id, const std::wstring& peer, const std::wstring& action) override;
  void OnMessagesViewed() override;
  void FlashTray(bool stop) override;
  void OnMainDlgFinalMessage() override;
  void ShowSelectSupportDlg(HWND owner, const ZTOperateInfo& record, const std::wstring& customer) override;
  int CountVisibleChatWindows() override;
  void OnConnectFailed(const std::wstring& id, uint16_t index) override;
  HWND GetChatFrameWindow() override;

  // CZTMessageBoxDlgCallback: the answer to the continue-service prompt.
  void OnMessageBoxResult(int callerId, bool ok) override;
  void OnMessageBoxClosed(int, CZTMessageBoxDlg*) override {}
  // CZTVersionDlgCallback.
  void OnVersionDlgClosed(CZTVersionDlg* dialog) override;
  // CZTNotifyWindowCallback.
  void OnNotifyView(const std::wstring& key, uint16_t kind) override;
  void OnNotifyAnswer(bool) override {}
  void OnNotifyClosed(CZTNotifyWindow*) override {}
  // CZTProgressDlgCallBack.
  void OnProgressCancel() override;

  // For the test driver and the program's entry.
  CZTLoginDlg* GetLoginDialog() const { return m_login; }
  CZTMainWindowInterface* GetMainDialog() const { return m_main.get(); }
  CZTProgressDlg* GetProgressDialog() const { return m_progress; }
  const CZTTrayIcon& GetTray() const { return m_tray; }
  bool IsLoggedIn() const { return m_loggedIn; }
  bool IsTunnelOnline() const { return m_tunnelOnline; }

 private:
  void CreateMainWindows(bool afterWait);
  void CreateChatFrame();
  // CZTSelectSupportDlgCallback.
  void RequestParentCompanies() override;
  void RequestParentAgents(const std::wstring& companyId) override;
  bool TransferToAgent(const std::wstring& peerId, bool parentCompany) override;
  void OnSelectSupportDlgClosed(CZTSelectSupportDlg* dialog) override;
  void CloseChatFrame(bool hideOnly);
  // CZTTransparentDlgCallback.
  void OnTransparentDlgClosed(CZTTransparentDlg* window) override;
  void OnTransparentDlgCancel() override;
  // When neither the login window nor the main window is left, the hub lets the controller go;
  // a controller without an owner (made with new and never handed to a hub) deletes itself.
  void CheckAllClosed();
  bool ShowsWindows();
  std::wstring Text(const wchar_t* key, const wchar_t* defaultText);
  // A notice of this key not shown yet in this run: true, and it counts as shown.
  bool FirstTime(std::set<std::pair<std::wstring, std::wstring>>& shown, const std::wstring& first,
                 const std::wstring& second);
  void ShowNotice(const std::wstring& title, const std::wstring& text, const std::wstring& key, uint16_t kind,
                  HWND parent);
  // Each failed check of ConnectById tells the agent why.
  bool RefuseId(const wchar_t* key, const wchar_t* defaultText);
  void OpenPage(const wchar_t* oemValue, const wchar_t* iniValue, const std::wstring& defaultAddress);

  CZTSupportContainer& m_hub;
  CZTMainWindowFactory* m_factory;
  std::unique_ptr<ZTOEMWebRequester> m_oemRequests;  // handed to the process-wide OEM object
  CZTChatFrameFactory* m_chatFrames = nullptr;
  CZTColleagueChooser* m_colleagueChooser = nullptr;
  bool m_chatFrameMade = false;
  CZTUIContainerCallback* m_owner = nullptr;
  CZTLoginDlg* m_login = nullptr;
  std::unique_ptr<CZTMainWindowInterface> m_main;
  CZTVersionDlg* m_version = nullptr;
  CZTProgressDlg* m_progress = nullptr;
  CZTTransparentDlg* m_switchTip = nullptr;
  CZTTrayIcon m_tray;
  std::vector<std::wstring> m_languages;     // as found at start
  std::vector<ZTMenuItemInfo> m_languageMenu;  // the submenu of the last main menu
  bool m_loginWaitOver = false;
  bool m_tunnelOnline = false;
  bool m_loggedIn = false;
  bool m_releasing = false;
  bool m_loginRunning = false;  // the login window asked for a login that has no result yet
  std::set<std::pair<std::wstring, uint16_t>> m_shownAppraisals;
  std::set<std::pair<std::wstring, std::wstring>> m_shownNotices;
  std::set<std::pair<std::wstring, std::wstring>> m_continueServiceKeys;
  std::wstring m_lastRequestAgent;
  std::wstring m_lastRequestTime;
  ZTOperateInfo m_lastRequestRecord;
};
