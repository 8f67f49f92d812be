/*
 * Runs the agent's side of the program from start to exit: it builds the socket, UDP and web
 * clients, signs the agent in and hands results to the user interface. A sign-in passes two gates:
 * the login reply and the settings reply must both arrive before the service list is requested,
 * and the service list then opens the main window and starts the tunnel login. Login and
 * service-list replies carry the number of their attempt, so those of an earlier attempt are
 * dropped. Raw pointers such as m_webA and m_udpContainer mirror objects held by the matching
 * stores and must change together with them. Shutdown takes everything down in a fixed order and
 * can run again without harm.
 */
#include "session/CZTSupportContainer.h"

#include <netdb.h>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/file_helpers.h"
#include "foundation/login_name_block.h"
#include "foundation/program_helpers.h"
#include "foundation/registry_helpers.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "session/CZTSupportUnit.h"
#include "session/sign_in_replies.h"
#include "webapi/CZTInteractToCRM.h"
#include "webapi/CZTInteractToWeb.h"

namespace {

constexpr UINT_PTR kIdleTimerId = 266;
constexpr wchar_t kHubWindowName[] = L"_vmt_support_wnd_";
constexpr wchar_t kProductKey[] = L"Software\\zanthe\\vmt\\agentdesk";

std::wstring Text(const wchar_t* section, const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(section, key, defaultText);
}

// "name" or "name:port": whether the name resolves.
bool HostResolves(const std::wstring& host) {
  // The resolver takes a bare name: "api.example:8080" is cut to "api.example". Without a colon,
  // find gives npos and substr keeps the whole text.
  const std::string name = WideToAnsi(host.substr(0, host.find(L':')));
  if (name.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  freeaddrinfo(found);
  return true;
}

// Empty when the value cannot be read, since the result of the read is not passed on.
std::wstring InstalledVendorText() {
  std::wstring vendor;
  RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"vendor", vendor);
  return vendor;
}

}  // namespace

CZTSupportContainer::CZTSupportContainer(ZTSessionClock* clock) : CZTContainerWithUI(clock) {}

// Within a destructor the virtual calls of Shutdown stop at this class, so its own cleanup runs
// while its members still exist. After an earlier explicit Shutdown the stores are already null
// and their steps are skipped.
CZTSupportContainer::~CZTSupportContainer() { Shutdown(); }

// An address set in m_builtInApiHost wins. Otherwise the configured address and port are joined,
// "host" and "80" giving "host:80"; an empty port adds no colon.
std::wstring CZTSupportContainer::BuiltInApiHost() const {
  if (!m_builtInApiHost.empty()) return m_builtInApiHost;
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring port = config.GetCurrPort();
  return config.GetCurrAddr() + (port.empty() ? L"" : L":" + port);
}

// Picks the host the web client starts with. A configured server that does not resolve is also
// erased from the configuration, and Login takes that empty entry as the sign to ask for a server
// again.
std::wstring CZTSupportContainer::ChooseApiHost() {
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring configured = config.GetApiServer();
  if (configured.empty()) return BuiltInApiHost();
  if (HostResolves(configured)) return configured;
  WriteLog(L"the API server " + configured + L" does not resolve; the built-in host is used");
  config.SetApiServer(L"");
  return BuiltInApiHost();
}

// Builds the network objects first, then the window, then the notification store. Only a failure
// of StartUI makes it return false; the customer's web client and the notification database are
// logged when they fail and the program goes on without them.
bool CZTSupportContainer::Start(HINSTANCE instance) {
  CZTConfig& config = CZTConfig::GetInstance();
  config.PublishState(1, L"");
  config.SetSupportMode(L"");
  const std::wstring account = config.GetUniqueId();
  m_socketStore = std::make_unique<CZTSocketContainer>(this);
  m_socketContainer = m_socketStore.get();
  m_udpAccount = WideToAnsi(account);
  m_udpStore = std::make_unique<CZTUdpContainer>(m_udpAccount, this);
  m_udpContainer = m_udpStore.get();
  // Must exist before the two request objects below, which are given its raw pointer.
  m_webStore = std::make_unique<CZTInteractToWeb>(ChooseApiHost(), false);
  m_webStore->SetBuiltInHost(BuiltInApiHost());
  m_webA = m_webStore.get();
  m_byContainer = std::make_unique<CZTInteractToWebByContainer>(m_webA, this);
  m_lastingRequests = std::make_unique<CZTInteractToWebByConnection>(m_webA);
  // A host set in m_customServerHost takes precedence over the configured one.
  m_webBStore = std::make_unique<CZTInteractToWeb>(
      m_customServerHost.empty() ? config.GetCustomServer() : m_customServerHost, true);
  m_webB = m_webBStore.get();
  m_byCustom = std::make_unique<CZTInteractToCustomWebByContainer>(m_webB, &m_customReplies);
  m_webB->SetCallback(this);
  m_webB->SetUserName(m_self.login_name);
  if (!m_webB->Start()) WriteLog(L"the client of the customer's server did not start");
  if (!StartUI(instance, kHubWindowName)) return false;
  std::wstring error;
  if (!m_notify.Open(error)) {
    WriteLog(L"fail to open the notification database: " + error);
  } else {
    // A negative count is kept as 0, so the unread number never starts below zero.
    m_unreadNotifications = std::max(0, m_notify.CountNotifications(error));
  }
  RestartIdleTimer();
  if (m_ui) return true;  // the login dialog signs in
  // Without a login dialog the last account is reused, but only when it is a well-formed client id
  // beginning with "f", the mark of an agent account.
  if (!IsClientIdText(account) || account[0] != L'f') {
    WriteLog(L"no agent account signed in before: the tunnel login waits for the sign-in");
    return true;
  }
  m_self.SetAccount(account);
  BeginTunnelLogin();
  return true;
}

// A time of 0 or less means the program never closes itself for being idle.
void CZTSupportContainer::RestartIdleTimer() {
  if (m_idleExitMs > 0) GetClock().StartTimer(GetWindowHandle(), kIdleTimerId, m_idleExitMs);
}

// Makes the UDP container match the account. The same account keeps the running container; another
// one replaces it.
void CZTSupportContainer::UseAccount(const std::wstring& account) {
  m_self.SetAccount(account);
  if (m_udpStore && m_udpAccount == WideToAnsi(account)) return;
  // The new container is constructed before the assignment destroys the old one, so the old one is
  // closed down first.
  if (m_udpStore) m_udpStore->Uninit();
  m_udpAccount = WideToAnsi(account);
  m_udpStore = std::make_unique<CZTUdpContainer>(m_udpAccount, this);
  // The raw pointer still names the destroyed container until this line.
  m_udpContainer = m_udpStore.get();
}

void CZTSupportContainer::RequestApiServer(const std::wstring& vendorId) {
  if (m_byContainer) m_byContainer->GetAPIServer(L"agentdesk", GetAppVersion(), InstalledVendorText(), vendorId);
}

// Sign-in ------------------------------------------------------------------------------------

void CZTSupportContainer::Login(const std::wstring& account, const std::wstring& password) {
  m_self.login_name = account;
  m_self.m_signInPassword = password;
  if (m_webB) m_webB->SetUserName(account);
  m_services.clear();
  // From here on, replies of an earlier attempt no longer match and are ignored, even when this
  // attempt is refused below.
  ++m_loginSeq;
  m_loginReplied = m_servicesReceived = m_settingsReceived = false;
  m_servicesRequested = m_loginFailureShown = false;
  if (account.size() > kMaxLoginNameUnits) {
    // The login-name block that linkservice reads could not hold it: refused, not cut.
    FailLogin(L"login name longer than " + std::to_wstring(kMaxLoginNameUnits) + L" characters refused", L"",
              Text(L"SupportContainer", L"login_name_too_long",
                   L"The login name is too long: at most 31 characters."));
    return;
  }
  if (m_webA) {
    m_webA->SetCallback(this);
    m_webA->SetUserName(account);
    m_webA->Start();
  }
  if (!m_byContainer) return;
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring vendorId = config.GetVendorId();
  // With no server configured but a vendor known from before, the server is asked for without
  // waiting for the login reply.
  if (config.GetApiServer().empty() && !vendorId.empty()) RequestApiServer(vendorId);
  // Both requests go out together and may be answered in either order; RequestServicesWhenReady
  // joins them.
  m_byContainer->Login(static_cast<int>(m_loginSeq), account, password);
  m_byContainer->GetSupportSetting(static_cast<int>(m_loginSeq), account, password);
}

// Moving the number on turns outstanding login and service-list replies into stale ones, so they
// cannot open the main window after the agent has cancelled.
void CZTSupportContainer::CancelLogin() {
  ++m_loginSeq;
  m_loginReplied = false;
  m_servicesReceived = false;
  TunnelLogout();
}

// The log line and state 4 are written for each failure, but the dialog is reset and the message
// shown once per attempt. The login and settings requests can both fail, and the agent should see
// one message, not two. Login clears the flag.
void CZTSupportContainer::FailLogin(const std::wstring& logLine, const std::wstring& reason,
                                    const std::wstring& message) {
  WriteLog(logLine);
  CZTConfig::GetInstance().PublishState(4, reason);
  if (m_loginFailureShown || !m_ui) return;
  m_loginFailureShown = true;
  m_ui->OnLoginFailed();
  m_ui->ShowMessage(message);
}

// Handles a failed reply, an unreadable one and a good one. The good one fills m_self, stores the
// account and vendor for the next start, and opens the first gate to the service list.
void CZTSupportContainer::OnWebLogin(bool ok, int seq, const ZTWebItems& items) {
  if (static_cast<uint32_t>(seq) != m_loginSeq || !ShowsLoginDialog()) return;
  const std::wstring noServer = Text(L"InteractToWebByContainer", L"login_fail", L"登录失败(不能连接服务器，请检查网络)");
  if (!ok) {
    if (items.empty()) return FailLogin(L"web login fail", L"", noServer);
    if (items.size() == 1) return FailLogin(L"web login fail", items[0], items[0]);
    // The server's reason in several items: still a failure the agent must see.
    return FailLogin(L"web login fail with " + std::to_wstring(items.size()) + L" items", items[0], items[0]);
  }
  if (!ReadLoginReply(items, m_self)) {
    const std::wstring retry = Text(L"SupportContainer", L"login_fail", L"登录失败，请重新登录");
    WriteLog(L"web login fail, vec.size less 16");
    CZTConfig::GetInstance().PublishState(4, L"");
    // Unlike FailLogin, this branch shows nothing in SDK mode; the log line and the published
    // state still go out.
    if (CZTConfig::GetInstance().IsSdkMode() || m_loginFailureShown || !m_ui) return;
    m_loginFailureShown = true;
    m_ui->OnLoginFailed();
    m_ui->ShowMessage(retry);
    return;
  }
  WriteLog(L"web login ok");
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring account = FormatClientId(m_self.client_id);
  UseAccount(account);
  config.SetUniqueId(account);
  RegWriteValue(HKEY_LOCAL_MACHINE, kProductKey, L"rank", m_self.rank);
  // Compares with the stored vendor, so it has to come before SetVendorId overwrites it.
  if (config.GetVendorId() != m_self.company_id || config.GetApiServer().empty()) RequestApiServer(m_self.company_id);
  config.SetVendorId(m_self.company_id);
  if (m_webA) m_webA->SetVendorAndSupportId(m_self.company_id, m_self.client_id);
  m_loginReplied = true;
  // Lets RequestExit know that there is a web session to log out of.
  m_webSignedIn = true;
  RequestServicesWhenReady();
  if (m_byContainer) m_byContainer->GetFreeColumnExist(m_self.company_id);
  UploadChatRecordsSince();
}

void CZTSupportContainer::OnSupportSetting(bool ok, const ZTWebItems& items) {
  std::wstring notice;
  if (!ok || !ReadSupportSetting(items, m_self, notice)) {
    // Only a sign-in in progress waits for the settings.
    if (!ShowsLoginDialog() || m_settingsReceived) return;
    FailLogin(L"get support setting fail", L"",
              Text(L"SupportContainer", L"get_setting_fail", L"获取权限设置失败，请重新登录"));
    return;
  }
  if (!notice.empty() && m_ui) m_ui->ShowMessage(notice);
  // An agent in CRM mode whose CRM address is not one hears of it now, not at each session.
  if (m_self.IsCrmMode()) CZTInteractToCRM::CheckServerAddress(m_self.m_crmTexts[0]);
  m_settingsReceived = true;
  RequestServicesWhenReady();
  UploadChatRecordsSince();
}

// Called after each of the two replies. If the login reply comes first, the settings flag is still
// false and nothing happens; the settings reply then finds both set and sends the request.
// Settings arriving again are stopped by m_servicesRequested.
void CZTSupportContainer::RequestServicesWhenReady() {
  if (!m_loginReplied || !m_settingsReceived || m_servicesRequested) return;
  m_servicesRequested = true;
  PublishLoginName(m_self.login_name);
  if (m_byContainer)
    m_byContainer->GetTechServiceInfo(static_cast<int>(m_loginSeq), m_self.m_companyHostPrefix, m_self.login_name);
}

void CZTSupportContainer::OnFreeColumn(bool ok, const ZTWebItems& items) {
  // A single item other than "1" clears the permission; a failed reply or another number of items
  // leaves it as it was.
  if (ok && items.size() == 1) m_self.m_permissions[16] = items[0] == L"1";
}

void CZTSupportContainer::OnServiceList(bool ok, int seq, const ZTWebItems& items) {
  if (static_cast<uint32_t>(seq) != m_loginSeq || !ShowsLoginDialog()) return;
  if (!ok) {
    WriteLog(L"get service fail");
    m_ui->ResetLogin();
    m_ui->ShowMessage(Text(L"SupportContainer", L"get_servicelist_fail", L"获取服务类型出错"));
    return;
  }
  WriteLog(L"get service ok");
  // Malformed items are only counted and logged; they do not fail the sign-in.
  const size_t skipped = ReadServiceList(items, m_services);
  if (skipped != 0) WriteLog(L"service list: " + std::to_wstring(skipped) + L" items not of id, name and price skipped");
  m_servicesReceived = true;
  if (!m_loginReplied) return;
  m_ui->CreateMainDialog();
  BeginTunnelLogin();
}

// The result is ignored: a failed logout ends the wait too, or the exit would hang on it. The exit
// check is posted, so it runs from the message loop and not inside this reply.
void CZTSupportContainer::OnWebLogout(bool) {
  m_webLoggedOut = true;
  m_webSignedIn = false;
  WriteLog(L"on web logout to check exit");
  m_window.PostMessage(kMsgCheckExit, 0, 0);
}

// Has three outcomes. An empty first item keeps the present server; a host that resolves is stored
// and used at once; anything else, including a failed request, clears the stored server and
// returns to the built-in host.
void CZTSupportContainer::OnApiServer(bool ok, const ZTWebItems& items) {
  if (!m_webA) return;
  CZTConfig& config = CZTConfig::GetInstance();
  if (ok && !items.empty()) {
    if (items[0].empty()) return;
    if (HostResolves(items[0])) {
      config.SetApiServer(items[0]);
      m_webA->SetServer(items[0]);
      return;
    }
  }
  config.SetApiServer(L"");
  m_webA->SetServer(BuiltInApiHost());
}

void CZTSupportContainer::OnToken(bool ok, const std::wstring& token, const std::wstring& value1,
                                  const std::wstring& value2) {
  if (ok && m_ui) m_ui->OnOpenManagementPage(token, value1, value2);
}

void CZTSupportContainer::OnParentCompany(bool ok, const ZTWebItems& items) {
  if (ok && m_ui) m_ui->SetOwnCompanySupports(items);
}

void CZTSupportContainer::OnRecordList(bool ok, const ZTWebItems& items) {
  if (ok && m_ui) m_ui->SetParentCompanySupports(items);
}

// Reason 5 ends this process and starts a new copy to sign in again; other reasons only exit.
void CZTSupportContainer::Relogin(int reason) {
  CZTConfig::GetInstance().PublishState(3, L"");
  CZTConfig::GetInstance().SetSupportMode(L"");
  RequestExit(reason == 5);
  if (reason != 5) return;
  // Released before the new copy starts, which would otherwise find this instance still holding
  // the mutex while it exits.
  if (SingleInstanceMutex) {
    CloseHandle(SingleInstanceMutex);
    SingleInstanceMutex = nullptr;
  }
  StartReloginCopy();
}

void CZTSupportContainer::StartReloginCopy() {
  // The quotes keep a path with spaces together as one argument.
  const std::wstring command = L"\"" + GetModulePath() + L"\" -relogin";
  if (!StartModuleProgram(command)) WriteLog(L"the program could not be started again to sign in: " + command);
}

// Other requests of the user interface ------------------------------------------------------

void CZTSupportContainer::SendAnswerQuestion(const std::wstring& peer, const std::wstring& question) {
  if (m_udpContainer) m_udpContainer->SendAnswerQuestion(WideToAnsi(peer), question);
}

void CZTSupportContainer::SendOrderReply(const std::wstring& id, const std::wstring& peer,
                                         const std::wstring& action) {
  if (m_udpContainer) m_udpContainer->SendOrderReply(id, WideToAnsi(peer), action);
}

void CZTSupportContainer::RequestToken() {
  if (m_byContainer) m_byContainer->GetRand();
}

void CZTSupportContainer::RequestParentCompanySupports() {
  if (m_byContainer) m_byContainer->GetParentCompany(m_self.company_id);
}

void CZTSupportContainer::RequestRecordList(const std::wstring& companyId) {
  if (m_byContainer) m_byContainer->GetRecordB(companyId);
}

void CZTSupportContainer::PlayRecording(const std::wstring& path) {
  if (m_viewerHost) m_viewerHost->PlayRecording(path);
}

void CZTSupportContainer::UploadAppraiseRecord(const std::wstring& score, const std::wstring& comment, const std::wstring& sessionId) {
  if (m_byCustom) m_byCustom->UploadAppraiseRecord(score, comment, sessionId);
}

// The viewer is raised even when the peer has no chat window.
void CZTSupportContainer::ActivateChat(const std::wstring& peer, uint16_t index) {
  CZTUnit* unit = FindUnit(WideToAnsi(peer), index);
  const HWND chat = unit ? unit->GetChatDialogWindow() : nullptr;
  if (chat && IsWindow(chat)) {
    ShowWindow(chat, SW_SHOW);
    SetForegroundWindow(chat);
  }
  if (m_viewerHost) m_viewerHost->RaiseViewer(WideToAnsi(peer));
}

int CZTSupportContainer::CountVisibleChatWindows() {
  int count = 0;
  // The lock is taken and released by hand, so a return added inside the loop would leave it held.
  EnterCriticalSection(&m_unitsLock);
  for (const auto& [key, unit] : m_units) {
    // Chats with colleague agents ("f" accounts) are not counted.
    if (unit->IsPeerFPrefixed()) continue;
    const HWND chat = unit->GetChatDialogWindow();
    if (chat && IsWindow(chat) && IsWindowVisible(chat)) ++count;
  }
  LeaveCriticalSection(&m_unitsLock);
  return count;
}

// Exit -----------------------------------------------------------------------------------------

void CZTSupportContainer::RequestExit(bool relogin) {
  // Assumes there is no logout to wait for. Only a logout that was really sent sets this back to
  // false, until OnWebLogout arrives.
  m_webLoggedOut = true;
  if (m_byContainer && m_webSignedIn && !m_self.GetAccount().empty()) {
    // The web logout's reply ends the exit instead of the exit timer.
    WriteLog(L"on ui exit logout from web");
    m_webLoggedOut = !m_byContainer->Logout(m_self.login_name);
  }
  CZTContainer::RequestExit(relogin);
}

void CZTSupportContainer::StopWebClients() {
  if (m_webA) m_webA->Stop();
  if (m_webB) m_webB->Stop();
  CZTContainerWithUI::StopWebClients();
}

// Stops traffic first, then lets the base class close down, and frees the objects last. Each step
// tests its store, so it also works after a Start that failed or never ran.
void CZTSupportContainer::Shutdown() {
  if (m_udpStore) {
    m_udpStore->Uninit();
    WriteLog(L"uninit udp container");
  }
  if (m_socketStore) {
    m_socketStore->Uninit();
    WriteLog(L"uninit socket container");
  }
  if (m_webStore) {
    // Outstanding requests are cancelled while their receiver still exists, because it is
    // destroyed further down.
    if (m_byContainer) m_webStore->CancelRequests(m_byContainer.get());
    m_webStore->Stop();
  }
  if (m_webBStore) {
    if (m_byCustom) m_webBStore->CancelRequests(m_byCustom.get());
    m_webBStore->Stop();
  }
  CZTContainerWithUI::Shutdown();
  // After the streams are gone: they run on the shared threads.
  CZTJingleSocket::ReleaseSharedThreads();
  // Withdraws the published login name only if Start had built something; on a second run both
  // stores are null.
  if (m_socketStore || m_webStore) PublishLoginName(L"");
  m_udpContainer = nullptr;
  m_socketContainer = nullptr;
  m_webA = nullptr;
  m_webB = nullptr;
  // The request objects go before the web client whose pointer they were given.
  m_byContainer.reset();
  m_lastingRequests.reset();
  m_webStore.reset();
  m_byCustom.reset();
  m_webBStore.reset();
  m_udpStore.reset();
  m_socketStore.reset();
}

CZTUnit* CZTSupportContainer::CreateUnit(bool outgoing, CZTUnit** out) {
  auto* unit = new CZTSupportUnit(outgoing, this, this, this);
  // Dialogs set on the container come before those of the user interface; with neither, the unit
  // gets null.
  unit->SetSupportDialogs(m_supportDialogs ? m_supportDialogs : m_ui ? m_ui->GetSupportDialogs() : nullptr);
  if (out) *out = unit;
  return unit;
}
bool CZTSupportContainer::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
    case kMessageBringForward:
      // Another process wants this one: not idle.
      RestartIdleTimer();
      break;
    case WM_TIMER:
      if (wParam != kIdleTimerId) break;
      // The timer is left running, so idleness can be checked again after the session.
      if (UnitCount() != 0) return true;  // a session is running: not idle
      // Stopped before the exit is requested, so a further tick does not request it twice.
      GetClock().StopTimer(GetWindowHandle(), kIdleTimerId);
      WriteLog(L"nothing happened for a while; closing");
      RequestExit(false);
      return true;
    default:
      break;
  }
  return CZTContainerWithUI::HandleMessage(window, message, wParam, lParam);
}
