/*
 * Builds the agent's windows, tray icon and main menu, and routes events between them and the hub.
 * Init makes the login window, the progress window and the tray icon; a sign-in then travels from
 * the login window through OnLogin to the owner, and the result comes back as CreateMainDialog or
 * OnLoginFailed. The main window appears only once both m_loggedIn and m_loginWaitOver are set, in
 * whichever order they arrive. After that, tunnel events are passed to the tray, the login window
 * and the main window together. Closing ends in CheckAllClosed, which gives up the controller when
 * both the login and main windows are gone, while Release tears down whatever is left.
 */
#include "ui/shell/CZTUIContainer.h"

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/updater.h"
#include "foundation/window_helpers.h"
#include "session/CZTMainDlgInterface.h"
#include "session/CZTSupportContainer.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/CZTLoginDlg.h"
#include "ui/shell/CZTMainFrame.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/shell/ZTOEMWebRequester.h"
#include "webapi/CZTInteractToWeb.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/ui_helpers.h"

CZTUIContainer::CZTUIContainer(CZTSupportContainer& hub, CZTMainWindowFactory* factory)
    : m_hub(hub), m_factory(factory) {
  // The language object keeps this raw pointer, so the destructor has to take it back before
  // anything else is torn down.
  CZTLanguage::GetInstance().AddCallback(this);
}

CZTUIContainer::~CZTUIContainer() {
  // Unregistered first, so that a language change cannot reach the tray while Release is
  // dismantling it.
  CZTLanguage::GetInstance().RemoveCallback(this);
  Release();
}

std::wstring CZTUIContainer::Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

bool CZTUIContainer::ShowsWindows() {
  CZTConfig& config = CZTConfig::GetInstance();
  // Either mode alone is enough to keep the login and main windows hidden. The windows are still
  // created, because other code needs their handles and their sign-in logic.
  return !config.IsSdkMode() && !config.IsPluginMode();
}

// Life -----------------------------------------------------------------------------------------

bool CZTUIContainer::Init(HINSTANCE instance, CZTUIContainerCallback* hub) {
  // Stored before any window is made: a login that starts during CreateWithStyle comes back
  // through OnLogin, which can only forward it if the owner is already known.
  m_owner = hub;
  // The hub's vendor client exists once the hub started, which is when it initialises the UI.
  if (CZTInteractToWebInterface* web = m_hub.GetVendorWebClient()) {
    m_oemRequests = std::make_unique<ZTOEMWebRequester>(web);
    // The OEM object receives a plain pointer while m_oemRequests keeps the ownership, so Release
    // must clear the requester before it frees the object.
    CZTOEM::GetInstance().SetRequester(m_oemRequests.get());
  }
  const std::wstring skin = GetModuleFolder() + L"skin";
  ReplaceSkinArchive(skin);
  // DuiLib needs the instance and the resource path before the first window is created, so both
  // are set ahead of the login dialog.
  DuiLib::CPaintManagerUI::SetInstance(instance);
  DuiLib::CPaintManagerUI::SetResourcePath(skin.c_str());
  // The order of this list matters later: the menu is built from it and OnMenuItemClick uses the
  // clicked position as an index into it.
  m_languages = CZTLanguage::GetInstance().GetLanguageList();
  CZTConfig& config = CZTConfig::GetInstance();
  const bool sdk = config.IsSdkMode();

  CZTClient& self = m_hub.GetSelf();
  m_login = new CZTLoginDlg(self.login_name, self.token, this);
  // An automatic or start-link login begins while the window is made.
  if (!m_login->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"the login dialog could not be created", L"ui");
    delete m_login;
    // Null is a valid state for the rest of the class, which checks m_login before each use.
    // Without a login window there is also no tray icon, because the icon is created on that
    // window's handle.
    m_login = nullptr;
  } else {
    m_login->CenterWindow();
    // It is made visible: in SDK and plugin mode it is hidden at once.
    m_login->ShowWindow(ShowsWindows(), ShowsWindows());
  }

  m_progress = new CZTProgressDlg(this);
  if (m_login) m_progress->AddCoverWindow(m_login->GetHWND());
  if (!m_progress->Create()) {
    WriteLog(L"the progress window could not be created", L"ui");
    delete m_progress;
    m_progress = nullptr;
  } else {
    m_progress->CenterOnScreen();
    // It is made visible; only a plugin-mode login shows it, in place of the login window.
    const bool plugin = config.IsPluginMode();
    m_progress->ShowWindow(plugin, false);
    if (plugin) m_progress->SetText(L"正在登录，请稍候...");
  }

  // Only SDK mode goes without a tray icon; plugin mode hides its windows but still gets one.
  if (!sdk && m_login) {
    if (!m_tray.Create(m_login->GetHWND())) WriteLog(L"the tray icon could not be created", L"ui");
    // A login that began while the login window was made shows in the tray too.
    if (m_loginRunning) m_tray.OnLoginStarted();
  }
  // While there is no main window yet, ShowMainWindow falls back to the login window, so after a
  // relogin it is the login window that comes to the front.
  if (CZTStartupParam::GetInstance().IsRelogin()) ShowMainWindow();
  return true;
}

void CZTUIContainer::Release() {
  // Destroying windows can call back into this object. The flag stops a nested Release, and it
  // also makes CheckAllClosed return early, so that neither the owner nor "delete this" ends the
  // controller halfway through. Once finished, Release may run again, as it does from the
  // destructor: the pointers are null by then and their blocks are skipped.
  if (m_releasing) return;
  m_releasing = true;
  if (m_oemRequests) {
    // Detached before the reset, otherwise the process-wide OEM object would be left holding a
    // dangling pointer.
    CZTOEM::GetInstance().SetRequester(nullptr);
    m_oemRequests.reset();
  }
  m_tray.Release();
  if (m_colleagueChooser) {
    // Its final message tells the controller, which deletes it.
    const HWND window = m_colleagueChooser->GetChooserWindow();
    if (window && IsWindow(window)) DestroyWindow(window);
    // This frees a chooser that had no window. If the close callback has already cleared the
    // pointer, it deletes null, which does nothing.
    delete m_colleagueChooser;
    m_colleagueChooser = nullptr;
  }
  CloseChatFrame(false);
  if (m_login) {
    // The handle is read while the object still exists, because the window is destroyed after the
    // delete. The version window and the hand-over tip below follow the same order.
    const HWND window = m_login->GetHWND();
    delete m_login;  // its window no longer reaches it
    m_login = nullptr;
    if (window && IsWindow(window)) DestroyWindow(window);
  }
  m_main.reset();
  if (m_version) {
    const HWND window = m_version->GetHWND();
    delete m_version;
    m_version = nullptr;
    if (window && IsWindow(window)) DestroyWindow(window);
  }
  if (m_progress) {
    // It deletes itself with its window.
    const HWND window = m_progress->GetHWND();
    // Only the pointer is dropped here. A delete as well would free the object twice, since
    // destroying the window already does it.
    m_progress = nullptr;
    if (window && IsWindow(window)) DestroyWindow(window);
  }
  if (m_switchTip) {
    const HWND window = m_switchTip->GetHWND();
    delete m_switchTip;  // its window no longer reaches it
    m_switchTip = nullptr;
    if (window && IsWindow(window)) DestroyWindow(window);
  }
  // Last, after the hub's containers have stopped: every page closes and the host ends.
  CZTCEFWrapper::Release();
  m_releasing = false;
}

// Serves both steps of a hand-over: an empty result shows the waiting tip, and a later call with
// text reuses the same window and replaces its content. If creation fails the pointer goes back to
// null, so the next call tries again.
void CZTUIContainer::ShowSwitchTip(const std::wstring& result) {
  if (!m_switchTip) {
    // A result without its waiting tip (the tip was closed meanwhile) is shown all the same.
    m_switchTip = new CZTTransparentDlg(*this);
    if (!m_switchTip->CreateWithStyle(nullptr, L"")) {
      WriteLog(L"the hand-over tip could not be made", L"ui");
      delete m_switchTip;
      m_switchTip = nullptr;
      return;
    }
    m_switchTip->CenterWindow();
    m_switchTip->ShowWindow(true);
  }
  if (!result.empty()) m_switchTip->ShowTip(result);
}

void CZTUIContainer::OnTransparentDlgClosed(CZTTransparentDlg* window) {
  // A report from a window that is no longer the current tip is ignored, so a newer tip is not
  // deleted by mistake.
  if (window != m_switchTip) return;
  delete m_switchTip;
  m_switchTip = nullptr;
}

void CZTUIContainer::OnTransparentDlgCancel() { WriteLog(L"the agent closed the hand-over tip while it waited", L"ui"); }

bool CZTUIContainer::TranslateMessage(MSG* msg) { return DuiLib::CPaintManagerUI::TranslateMessage(msg); }

HWND CZTUIContainer::GetOwnerWindow() {
  if (m_main && m_main->Handle()) return m_main->Handle();
  if (m_login && m_login->GetHWND()) return m_login->GetHWND();
  return nullptr;
}

HWND CZTUIContainer::GetMainWindow() { return m_main ? m_main->Handle() : nullptr; }

// A dynamic_cast of null gives null, so callers get the same answer for no main window and for one
// that does not implement the interface. They must check for it.
CZTMainDlgInterface* CZTUIContainer::GetMainDlg() { return dynamic_cast<CZTMainDlgInterface*>(m_main.get()); }

// The login window is only hidden after sign-in, not deleted, so the pointer alone does not tell
// whether the agent is still signing in.
bool CZTUIContainer::IsShowingLoginDialog() { return m_login && !m_loggedIn; }

void CZTUIContainer::ShowMessage(const std::wstring& text) {
  WriteLog(L"message to the agent: " + text, L"ui");
  // In SDK mode the text goes to the log only and no box is shown.
  if (CZTConfig::GetInstance().IsSdkMode()) return;
  ShowMessageBox(text, GetOwnerWindow(), nullptr, 0);
}

void CZTUIContainer::CheckAllClosed() {
  // The controller may be gone when this returns, so every caller makes it the last statement and
  // touches no member afterwards. A login window that is merely hidden still counts as present.
  if (m_login || m_main || m_releasing) return;
  // The hub deletes the controller here: nothing of it is touched afterwards.
  if (m_owner) {
    m_owner->OnUIFinalMessage();
    return;
  }
  WriteLog(L"no owner: the user interface deletes itself", L"ui");
  delete this;
}

void CZTUIContainer::CreateChatFrame() {
  // Makes the frame at most once, and only when the configuration merges the chats. With no
  // factory set, the failure is logged and the sign-in continues without a frame.
  if (m_chatFrameMade || !CZTConfig::GetInstance().IsMergeChatDlg()) return;
  if (!m_chatFrames || !m_chatFrames->CreateChatFrame()) {
    WriteLog(L"chat windows are merged, but the chat frame could not be made", L"ui");
    return;
  }
  // Set only after a non-null factory has made the frame. CloseChatFrame relies on this and uses
  // m_chatFrames unchecked, so the factory must stay set for as long as the frame exists.
  m_chatFrameMade = true;
}

void CZTUIContainer::CloseChatFrame(bool hideOnly) {
  if (!m_chatFrameMade) return;
  m_chatFrames->CloseChatFrame(hideOnly);
  // A hidden frame still counts as made, so that the later full close from Release reaches it.
  if (hideOnly) return;
  m_chatFrameMade = false;
  WriteLog(L"Close Chat Frame Dialog", L"ui");
}

void CZTUIContainer::CloseDialogs(bool hideOnly) {
  // The program is on its way out: the chats' own units still close their windows in the frame,
  // which goes with the controller.
  CloseChatFrame(true);
  if (m_login) {
    WriteLog(L"close login dialog", L"ui");
    // Note the inversion: hideOnly true means the windows are not allowed to close for good, and
    // the same holds for CloseWindow below.
    m_login->SetAllowClose(!hideOnly);
  }
  if (m_main) {
    WriteLog(L"close main dialog", L"ui");
    m_main->CloseWindow(!hideOnly);
  }
  // Needed when neither window exists: no final message would arrive then, and the controller
  // would never be let go.
  CheckAllClosed();
}

// Sign-in -------------------------------------------------------------------------------------

void CZTUIContainer::OnLogin(const std::wstring& name, const std::wstring& password) {
  // Init reads this flag after creating the tray icon, to catch a login that began before the icon
  // was there.
  m_loginRunning = true;
  m_tray.OnLoginStarted();
  if (m_owner) m_owner->Login(name, password);
}

void CZTUIContainer::LoginWith(const std::wstring& userName, const std::wstring& password) {
  // Ignored once signed in, so a late request from a launcher cannot start a second login over a
  // running session.
  if (!m_login || m_loggedIn) return;
  m_login->StartLogin(userName, password);
}

void CZTUIContainer::OnCancelLogin(const std::wstring&) {
  m_loginRunning = false;
  m_tray.OnLoginStopped();
  // Clearing this also keeps a wait that ends after the cancel from creating the main window in
  // OnLoginWaitOver.
  m_loggedIn = false;
  if (m_owner) m_owner->CancelLogin();
}

void CZTUIContainer::OnLoginFailed() {
  m_loginRunning = false;
  m_tray.OnLoginStopped();
  if (m_login) m_login->ShowIdle();
}

void CZTUIContainer::ResetLogin() {
  // OnLoginFailed leaves m_loggedIn as it is, so a reset has to clear it separately before sharing
  // the rest of the work.
  m_loggedIn = false;
  OnLoginFailed();
}

void CZTUIContainer::OnLoginWaitOver(bool flag) {
  m_loginWaitOver = flag;
  // One half of a two-part gate. If the sign-in succeeds first, CreateMainDialog only sets its
  // flags and returns, and this call then creates the windows. If the wait ends first, m_loggedIn
  // is still false, nothing happens here, and CreateMainDialog creates them later.
  if (m_loginWaitOver && m_loggedIn) CreateMainWindows(true);
}

void CZTUIContainer::CreateMainDialog() {
  // Set before the early returns, because both OnLoginWaitOver and OnTunnelLoginResult depend on
  // it even when no window is made in this call.
  m_loggedIn = true;
  m_loginRunning = false;
  WriteLog(L"new main dlg begin", L"ui");
  if (m_main) {
    WriteLog(L"main dlg already exist", L"ui");
    return;
  }
  if (!m_loginWaitOver) return;
  CreateMainWindows(false);
}

void CZTUIContainer::CreateMainWindows(bool afterWait) {
  if (afterWait) WriteLog(L"timer over and new main dlg begin", L"ui");
  int account = 0;
  if (m_login) {
    account = m_login->SaveAccount();
    m_login->ShowIdle();
    // Hidden rather than closed: the tray icon was created on this window's handle, and the dialog
    // still receives tunnel states and message notices afterwards.
    m_login->ShowWindow(false);
  }
  CreateChatFrame();
  // Checked again because OnLoginWaitOver comes here without looking at m_main, and a repeated
  // call must not replace a window in use.
  if (!m_main) {
    std::unique_ptr<CZTMainWindowInterface> main =
        m_factory ? m_factory->CreateMainWindow(m_hub, account, this) : std::make_unique<CZTMainFrame>(this);
    if (main && main->Build()) {
      // Stored only after Build succeeds, so a non-null m_main is a built window. Callbacks that
      // arrive during Build still find m_main null.
      m_main = std::move(main);
    } else {
      WriteLog(L"the main window could not be created", L"ui");
    }
  }
  if (m_main) {
    m_main->Center();
    if (ShowsWindows()) m_main->SetVisible(true);
    if (m_progress) {
      m_progress->AddCoverWindow(m_main->Handle());
      // Ends the progress display that a plugin-mode login has been showing since Init.
      m_progress->ShowWindow(false);
    }
    // The tunnel can come up after the sign-in but before this window exists, for instance while
    // the login wait is still running. OnTunnelLoginResult could then only set the flag, so the
    // state is passed on now.
    if (m_tunnelOnline) m_main->OnOnlineStateChanged(1);
  }
  WriteLog(afterWait ? L"timer over and new main dlg end" : L"new main dlg end", L"ui");
}

void CZTUIContainer::OnTunnelLoginResult(bool ok) {
  // A result that arrives after the sign-in was cancelled or reset is dropped, so it changes
  // neither the tray nor the stored state.
  if (!m_loggedIn) return;
  if (ok) {
    m_tray.OnTunnelLoggedIn();
  } else {
    m_tray.OnTunnelLoginFailed();
  }
  if (m_login) m_login->SetTunnelOnline(ok);
  // The main window is told 1 for online and 0 for offline; OnKickout uses -1, so that the window
  // can tell the two losses apart.
  if (m_main) m_main->OnOnlineStateChanged(ok ? 1 : 0);
  m_tunnelOnline = ok;
  if (!ok && !CZTConfig::GetInstance().IsSdkMode()) {
    ShowMessageBox(Text(L"VPNLogin_fail", L"登录VPN失败，请重新启动程序"), GetOwnerWindow(), nullptr, 0);
  }
}

void CZTUIContainer::OnOffline() {
  m_tray.OnOffline();
  if (m_login) m_login->SetTunnelOnline(false);
  if (m_main) m_main->OnOnlineStateChanged(0);
  m_tunnelOnline = false;
  CZTConfig::GetInstance().PublishState(5, L"VPN offline");
}

void CZTUIContainer::OnKickout() {
  CZTConfig::GetInstance().PublishState(6, L"");
  // The tray and the message box react only if the agent was signed in, while the windows and
  // m_tunnelOnline are updated in either case.
  if (m_tray.Exists() && m_loggedIn) m_tray.OnKickout();
  if (m_login) m_login->SetTunnelOnline(false);
  if (m_main) m_main->OnOnlineStateChanged(-1);
  m_tunnelOnline = false;
  if (m_loggedIn && !CZTConfig::GetInstance().IsSdkMode()) {
    ShowMessageBox(Text(L"tell_kickout", L"您的账号已在其他地方登录，如需继续使用请重新登录"), GetOwnerWindow(),
                   nullptr, 0);
  }
}

void CZTUIContainer::OnLogout() {
  m_tray.OnRelogin();
  // With an owner the hub takes over from here. Only a controller without one closes its own
  // windows, and as that can delete the controller, nothing may follow the call.
  if (m_owner) {
    m_owner->Relogin(5);
    return;
  }
  CloseDialogs(false);
}

void CZTUIContainer::OnExit() {
  m_tray.OnExit();
  if (m_main) m_main->ShowExitWait();
  if (m_owner) {
    m_owner->Relogin(0);
    return;
  }
  CloseDialogs(false);
}

void CZTUIContainer::OnLoginDialogFinal(CZTLoginDlg* dialog) {
  WriteLog(L"on login dialog final message", L"ui");
  // Only the current dialog is deleted. After Release has cleared m_login, a late message matches
  // nothing and is ignored.
  if (dialog != m_login) return;
  delete m_login;
  m_login = nullptr;
  WriteLog(L"delete login dialog", L"ui");
  CheckAllClosed();
}

void CZTUIContainer::OnMainDlgFinalMessage() {
  WriteLog(L"on main dialog final message", L"ui");
  // The window must be released before CheckAllClosed looks at m_main, or the controller would
  // count it as still open.
  m_main.reset();
  WriteLog(L"delete main dialog", L"ui");
  CheckAllClosed();
}

// Tray and the main window ---------------------------------------------------------------------

void CZTUIContainer::GetTrayIconRect(RECT& rect) { GetTrayIconRect(&rect); }

bool CZTUIContainer::GetTrayIconRect(RECT* rect) {
  if (!rect) return false;
  // There is no notification area to find the tray button in: the rectangle stays empty.
  *rect = RECT{0, 0, 0, 0};
  return true;
}

void CZTUIContainer::OnTrayMouseLeave() {
  if (m_main) m_main->CloseQATipIfMouseOutside();
}

void CZTUIContainer::CloseQATip() {
  if (m_main) m_main->CloseQATip();
}

bool CZTUIContainer::ShowQATip() {
  if (!m_tray.IsMessageIconShown()) return false;
  // With the message icon shown but no main window, the answer is still true, although no tip
  // appears.
  return m_main ? m_main->ShowQATip() : true;
}

void CZTUIContainer::ShowMainWindow() {
  m_tray.Show();
  HWND window = m_main ? m_main->Handle() : nullptr;
  if (!window && m_login) window = m_login->GetHWND();
  if (!window || !IsWindow(window)) return;
  // SW_SHOW would leave a minimised window minimised. SW_SHOWNOACTIVATE restores it, and the
  // activation follows with SetForegroundWindow.
  ShowWindow(window, IsIconic(window) ? SW_SHOWNOACTIVATE : SW_SHOW);
  // Making the window topmost and then taking that back lifts it above the other windows without
  // pinning it there. The flags keep its position and size, so the zeros are not used.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
}

void CZTUIContainer::BringMainToFront() {
  if (m_main) m_main->BringToFront();
}

void CZTUIContainer::EnableAskOption() {
  if (m_main) m_main->EnableAskOption();
}

void CZTUIContainer::SetMessageCount(int count) {
  if (m_main) m_main->SetMessageCount(count);
}

void CZTUIContainer::HideMessageCounts() {
  if (m_main) m_main->HideMessageCounts();
}

void CZTUIContainer::OnMessagesViewed() {
  if (m_login) m_login->ClearMessageNotice();
}

void CZTUIContainer::FlashTray(bool stop) {
  if (stop) {
    StopTrayFlash();
  } else {
    StartTrayFlash();
  }
}

void CZTUIContainer::OnLanguageChanged() { m_tray.OnLanguageChanged(); }

// Requests passed to the hub ------------------------------------------------------------------

void CZTUIContainer::ActivateChat(const std::wstring& peer, uint16_t index) {
  if (m_owner) m_owner->ActivateChat(peer, index);
}

void CZTUIContainer::SaveAndSendNotification(const std::wstring& peer, const std::wstring& title,
                                             const std::wstring& content, const std::wstring& datetime) {
  if (m_owner) m_owner->SaveAndSendNotification(peer, title, content, datetime);
}

void CZTUIContainer::SendAnswerQuestion(const std::wstring& peer, const std::wstring& question) {
  if (m_owner) m_owner->SendAnswerQuestion(peer, question);
}

void CZTUIContainer::SendOrderReply(const std::wstring& id, const std::wstring& peer, const std::wstring& action) {
  if (m_owner) m_owner->SendOrderReply(id, peer, action);
}

HWND CZTUIContainer::GetChatFrameWindow() {
  // Null unless the frame has really been made, even when a factory is set.
  return m_chatFrameMade && m_chatFrames ? m_chatFrames->ChatFrameWindow() : nullptr;
}

int CZTUIContainer::CountVisibleChatWindows() { return m_owner ? m_owner->CountVisibleChatWindows() : 0; }

void CZTUIContainer::ForwardToUserList() {
  if (m_main) m_main->ForwardToUserList();
}

// The parent companies' reply (the hub's naming), then each company's agents: to the open
// colleague selection only.
void CZTUIContainer::SetOwnCompanySupports(const std::vector<std::wstring>& items) {
  if (m_colleagueChooser) m_colleagueChooser->OnParentCompaniesResult(items);
}

void CZTUIContainer::SetParentCompanySupports(const std::vector<std::wstring>& items) {
  if (m_colleagueChooser) m_colleagueChooser->OnParentAgentsResult(items);
}

void CZTUIContainer::OnNotifyView(const std::wstring& key, uint16_t kind) {
  if (m_owner) m_owner->ShowChatOf(key, kind);
}

void CZTUIContainer::OnVersionDlgClosed(CZTVersionDlg* dialog) {
  if (dialog != m_version) return;
  delete m_version;
  // Cleared so that the next About click creates a new window instead of using the deleted one.
  m_version = nullptr;
}

void CZTUIContainer::OnProgressCancel() {
  // The same progress window serves two waits. Once the main window exists, a cancel concerns a
  // connection; before that, it concerns the sign-in.
  if (m_main) {
    m_main->CancelConnectById(L"");
  } else if (m_login) {
    m_login->CancelLogin();
  }
}

// Main menu -----------------------------------------------------------------------------------

void CZTUIContainer::ShowMainMenu(HWND owner, int x, int y, bool fromLogin) {
  main_menu::Context context;
  context.vendorId = InstallationVendorId();
  context.mainWindowExists = m_main != nullptr;
  context.fromLogin = fromLogin;
  context.languages = m_languages;
  context.currentLanguage = CZTConfig::GetInstance().GetLanguage();
  // Build also fills m_languageMenu. It is a member, so the submenu's entries remain after this
  // function returns.
  const std::vector<ZTMenuItemInfo> items = main_menu::Build(context, m_languageMenu);
  auto* menu = new CZTMenuDlg(0, nullptr, this, false, false);
  menu->Popup(owner, x, y, fromLogin ? main_menu::kWidthFromLogin : main_menu::kWidthFromMain, items, true);
}

void CZTUIContainer::OpenPage(const wchar_t* oemValue, const wchar_t* iniValue, const std::wstring& defaultAddress) {
  // The first non-empty address wins: the OEM value, then the OEMInfo section of the ini file,
  // then the built-in default. A null iniValue skips the ini step, as the feedback entry does.
  std::wstring address = CZTOEM::GetInstance().GetValue(oemValue, L"");
  if (address.empty() && iniValue) address = CZTConfig::GetInstance().GetIni().GetString(L"OEMInfo", iniValue, L"");
  if (address.empty()) address = defaultAddress;
  OpenUrlInBrowser(address);
}

void CZTUIContainer::OpenProductHome() {
  OpenPage(L"products_home", L"product_home", L"http://" + CZTConfig::GetInstance().GetWebHost() + L"/");
}

void CZTUIContainer::OnOpenManagementPage(const std::wstring& token, const std::wstring&, const std::wstring&) {
  // Choosing the management entry only requests a token; the page is opened here, when the hub
  // calls with one. The main window may have gone in between, and then nothing is opened.
  if (!m_main) return;
  std::wstring page = CZTOEM::GetInstance().GetValue(L"management_background", L"");
  if (page.empty()) {
    page = CZTConfig::GetInstance().GetIni().GetString(
        L"OEMInfo", L"management_background", L"http://" + CZTConfig::GetInstance().GetWebHost() + L"/NewAgent");
  }
  OpenForwardPage(page, token, m_hub.GetSelf().login_name);
}

void CZTUIContainer::OnMenuItemClick(int menuId, int itemId) {
  // Only menu 0 is handled, the number that ShowMainMenu gives to the menu it creates.
  if (menuId != 0) return;
  const std::wstring host = L"http://" + CZTConfig::GetInstance().GetWebHost();
  switch (itemId) {
    case main_menu::kProductHome:
      OpenProductHome();
      return;
    case main_menu::kManagement:
      if (m_owner) m_owner->RequestToken();
      return;
    case main_menu::kForum:
      OpenPage(L"forum_home", L"forum_home", host + L"/prod/bbs.php?prod=tolvane");
      return;
    case main_menu::kFeedback:
      OpenPage(L"feed_back", nullptr, host + L"/forum.php?mod=viewthread&tid=1670&extra=page%3D1");
      return;
    case main_menu::kUpgrade:
      StartUpdateCheckThread(GetOwnerWindow());
      return;
    case main_menu::kNotices:
      if (m_main) m_main->RequestNotices();
      return;
    case main_menu::kViewLog: {
      // Quoted: the program folder may hold blanks ("C:\Program Files\...").
      const std::wstring params = L"/select, \"" + GetModuleFolder() + L"log\"";
      // With /select, Explorer opens the parent folder and highlights the log entry in it, rather
      // than opening the log folder itself.
      ShellExecuteW(nullptr, L"open", L"Explorer.exe", params.c_str(), nullptr, SW_SHOWDEFAULT);
      return;
    }
    case main_menu::kReplay: {
      std::wstring path;
      if (SelectRecordFile(true, GetOwnerWindow(), path) && m_owner) m_owner->PlayRecording(path);
      return;
    }
    case main_menu::kAbout:
      // One version window at most: further clicks show the existing one again until
      // OnVersionDlgClosed clears the pointer.
      if (!m_version) {
        m_version = new CZTVersionDlg(this);
        m_version->CreateWithStyle(GetOwnerWindow(), L"");
        m_version->CenterWindow();
      }
      m_version->ShowWindow(true);
      return;
    default:
      break;
  }
  // Ids from kFirstLanguage upwards are positions in m_languages. With three languages,
  // kFirstLanguage + 2 picks the last one, while kFirstLanguage + 3 gives 3 and is rejected, as is
  // any smaller unknown id, which gives a negative number.
  const int language = itemId - main_menu::kFirstLanguage;
  if (language < 0 || language >= static_cast<int>(m_languages.size())) return;
  // Stored in the configuration as well as loaded, because ShowMainMenu reads the current language
  // back from there.
  CZTConfig::GetInstance().SetLanguage(m_languages[static_cast<size_t>(language)]);
  CZTLanguage::GetInstance().LoadLanguage(m_languages[static_cast<size_t>(language)]);
}
