/*
 * Runs the agent's main window: it builds the controls, sends the first web requests and shows
 * what their answers bring. Construction only stores pointers; Build creates the window, and
 * OnInitWindow then looks up the controls, creates the lists, applies the rights and sends the
 * requests. Answers come back in the On... handlers, which switch parts of the layout or pass data
 * to the lists and dialogs. The profile is shared state that many methods read and that may be
 * null. The question tip, settings and skin dialogs are raw pointers that their close callbacks
 * clear and delete, so a caller must not keep copies of them.
 */
#include "ui/main/CZTMainDlg.h"
#include "ui/main/main_texts.h"

#include <ctime>
#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/CZTSkin.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "foundation/window_helpers.h"
#include "im/CZTIMClient.h"
#include "session/CZTClient.h"
#include "session/CZTSupportContainer.h"
#include "transport/CZTUdpContainer.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/ui_helpers.h"
#include "webapi/CZTInteractToWeb.h"

using namespace DuiLib;

namespace {

// The vendor ids the window treats apart.
constexpr const wchar_t* kVendorHidden = L"ploven";     // starts hidden
constexpr const wchar_t* kVendorSessions = L"kqmrt";    // has the session list

std::wstring ConfiguredVendor() { return CZTConfig::GetInstance().GetVendorId(); }

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Collects borrowed pointers from the hub without taking ownership, so the hub has to outlive the
// window built from them. The profile is the address of the hub's own object and is not null on
// this route; the constructor that takes the parts directly gives no such promise.
ZTMainDlgParts PartsOf(CZTSupportContainer& hub) {
  ZTMainDlgParts parts;
  parts.profile = &hub.GetSelf();
  parts.web = hub.GetVendorWebClient();
  parts.udp = hub.GetUdpContainer();
  parts.chatRecord = hub.GetChatRecord();
  return parts;
}

}  // namespace

CZTMainDlg::CZTMainDlg(CZTSupportContainer& hub, int accountIndex, CZTMainDlgCallback* owner)
    : CZTMainDlg(PartsOf(hub), accountIndex, owner) {}

// Creates no window yet, so control pointers are filled only later by OnInitWindow. The settings
// come from config.ini in the module's folder.
CZTMainDlg::CZTMainDlg(const ZTMainDlgParts& parts, int accountIndex, CZTMainDlgCallback* owner)
    : CZTWindowImplBase(false),
      CZTInteractToWebByMainDlg(parts.web),
      m_profile(parts.profile),
      m_accountIndex(accountIndex),
      m_owner(owner),
      m_ini(GetModuleFolder() + L"config.ini"),
      m_im(std::make_unique<CZTIMClient>()),
      m_chatRecord(parts.chatRecord),
      m_udp(parts.udp) {}

CZTMainDlg::~CZTMainDlg() {
  CancelRequests();
  // The worker and the IM client call into this window: both end before it does.
  m_imRequester.Stop();
  m_im->Disconnect();
  if (IsWindow(m_hWnd)) FreePendingTasks();
  FreeChatList();
  // Its end comes back here (OnDispatchDlgClosed) and deletes it; nothing is reopened now.
  m_reopenDispatch = false;
  if (m_dispatch && IsWindow(m_dispatch->GetHWND())) DestroyWindow(m_dispatch->GetHWND());
  ForgetDispatchLookups();
  // Deletes a dialog whose window was already gone, in which case no close callback ran just now.
  // When the callback did run it has deleted the dialog itself.
  delete m_dispatch;
  m_dispatch = nullptr;
  for (CZTWindowImplBase* child : {static_cast<CZTWindowImplBase*>(m_questionTip),
                                   static_cast<CZTWindowImplBase*>(m_skinPicker),
                                   static_cast<CZTWindowImplBase*>(m_settings),
                                   static_cast<CZTWindowImplBase*>(m_powerOnDlg)}) {
    if (child && IsWindow(child->GetHWND())) DestroyWindow(child->GetHWND());
  }
  // The members are read again instead of the loop's copies: a close callback that ran inside
  // DestroyWindow has deleted its dialog and set the member to null, and deleting null does
  // nothing.
  delete m_questionTip;
  delete m_skinPicker;
  delete m_settings;
  delete m_powerOnDlg;
}

std::wstring CZTMainDlg::Text(const wchar_t* key, const wchar_t* defaultText) const {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

// Names the section of config.ini that belongs to one account: index 2 gives "Account_2".
std::wstring CZTMainDlg::AccountSection() const { return L"Account_" + std::to_wstring(m_accountIndex); }

CTabLayoutUI* CZTMainDlg::Tab(const wchar_t* name) { return FindControlAs<CTabLayoutUI>(name, L"TabLayout"); }

// A layout may lack the named control. This helper and the three after it then do nothing, so
// callers can address controls of either layout without a check.
void CZTMainDlg::SelectTab(const wchar_t* name, int page) {
  if (CTabLayoutUI* tab = Tab(name)) tab->SelectItem(page);
}

void CZTMainDlg::SetVisibleIf(const wchar_t* name, bool visible) {
  if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
}

void CZTMainDlg::SetEnabledIf(const wchar_t* name, bool enabled) {
  if (CControlUI* control = FindControl(name)) control->SetEnabled(enabled);
}

void CZTMainDlg::SelectOption(const wchar_t* name, bool selected) {
  if (auto* option = FindControlAs<COptionUI>(name, L"Option")) option->Selected(selected, false);
}

// Gives -1 before OnInitWindow has found the tab, so a caller must not use the result as an index
// unchecked.
int CZTMainDlg::CurrentPage() { return m_switch ? m_switch->GetCurSel() : -1; }

std::wstring CZTMainDlg::EditIdText() { return m_editId ? std::wstring(m_editId->GetText()) : std::wstring(); }

// ---- the window as the controller sees it ----

bool CZTMainDlg::Build() {
  // A second call with a living window succeeds without building anything again.
  if (IsWindow(m_hWnd)) return true;
  if (!CreateWithStyle(nullptr, L"")) return false;
  ::ShowWindow(m_hWnd, SW_HIDE);
  return true;
}

// Turns a handle whose window has been destroyed into null, so callers need to test only for null.
HWND CZTMainDlg::Handle() const { return IsWindow(m_hWnd) ? m_hWnd : nullptr; }

void CZTMainDlg::Center() {
  if (IsWindow(m_hWnd)) CenterWindow();
}

void CZTMainDlg::SetVisible(bool visible) {
  if (IsWindow(m_hWnd)) ::ShowWindow(m_hWnd, visible ? SW_SHOW : SW_HIDE);
}

void CZTMainDlg::CloseWindow(bool exit) { CloseMainWindow(exit); }

// Both kinds of close take this path; they differ only in the flag. It is stored before the close
// is requested, so it already holds the caller's choice when the window handles the posted
// message.
void CZTMainDlg::CloseMainWindow(bool exit) {
  SetServiceOnlineStat(L"0");
  m_allowClose = exit;
  m_im->Disconnect();
  // Posted: the owner deletes the window after its final message, and the caller may be in one
  // of the window's own handlers.
  if (IsWindow(m_hWnd)) Close(1);
}

void CZTMainDlg::ShowExitWait() { SetTitleText(L"正在退出，请耐心等待..."); }

void CZTMainDlg::SetTitleText(const std::wstring& text) {
  CControlUI* label = FindControl(L"label_title");
  if (!label) return;
  label->SetText(CZTLanguage::GetInstance().GetText(L"CZTMainDlg", L"label_title", text).c_str());
  label->Invalidate();
}

// Returns false when there is no question to show. The tip is created once and then reused: a
// later call only moves it to the cursor and brings it forward, and the text and link stay those
// of its creation.
bool CZTMainDlg::ShowQATip() {
  if (m_questionText.empty()) return false;
  POINT cursor{};
  GetCursorPos(&cursor);
  if (!m_questionTip) {
    m_questionTip = new CZTMessageBoxDlg(false, L"message_box_msg.xml", m_questionText, false, 0, 0, this);
    m_questionTip->SetLink(m_questionLink);
    m_questionTip->CreateWithStyle(m_hWnd, Text(L"AQ_tip", L"问答提示").c_str());
  }
  m_questionTip->MoveNear(cursor.x, cursor.y);
  m_questionTip->ShowWindow(true);
  SetForegroundWindow(m_questionTip->GetHWND());
  return true;
}

// Only asks the tip to close. The object is deleted later in OnMessageBoxClosed, so the pointer
// stays valid until then.
void CZTMainDlg::CloseQATip() {
  if (m_questionTip && IsWindow(m_questionTip->GetHWND())) m_questionTip->Close(1);
}

void CZTMainDlg::CloseQATipIfMouseOutside() {
  if (!m_questionTip || !IsWindow(m_questionTip->GetHWND())) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT rc{};
  GetWindowRect(m_questionTip->GetHWND(), &rc);
  // While the cursor is over the tip its pointer timer is armed for another 160 ms instead of
  // closing it, which leaves the user time to read or click the link.
  if (PtInRect(&rc, cursor)) {
    m_questionTip->SetTimer(CZTMessageBoxDlg::kPointerTimer, 160);
  } else {
    m_questionTip->Close(1);
  }
}

void CZTMainDlg::OnMessageBoxClosed(int, CZTMessageBoxDlg* box) {
  // Other boxes may report here too, and those are not deleted. For the tip the member is cleared
  // before the delete, so nothing reached from the destructor finds a dangling pointer, and the
  // next ShowQATip creates a new one.
  if (box != m_questionTip) return;
  m_questionTip = nullptr;
  delete box;
}

void CZTMainDlg::BringToFront() {
  if (!IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, SW_SHOW);
  SetForegroundWindow(m_hWnd);
  // The visitors' chats waiting behind it come forward too, the last one to write on top.
  if (m_chatList) m_chatList->ShowLastChat();
}

void CZTMainDlg::EnableAskOption() { SetEnabledIf(L"opt_ask", true); }

// Answers false before OnInitWindow has created the queue.
bool CZTMainDlg::IsCustomerWaiting(const std::wstring& customer) {
  return m_waiting && m_waiting->HasWaiting(customer);
}

void CZTMainDlg::ForwardToUserList() { StopCrm(); }

void CZTMainDlg::ShowSelectSupport(HWND owner, const ZTOperateInfo& record) {
  if (m_owner && m_profile) m_owner->ShowSelectSupportDlg(owner, record, m_profile->login_name);
}

// ---- initialisation ----

void CZTMainDlg::OnInitWindow() {
  m_allowClose = false;
  SetWindowIcons(m_hWnd, true);
  if (m_profile) {
    std::vector<ZTFileRecord> files;
    ListFolder(GetModuleFolder() + L"CommonFiles\\", false, files);
    // The list is rebuilt from the CommonFiles folder; without the clear a second initialisation
    // would add each name twice.
    m_profile->m_commonFiles.clear();
    for (const ZTFileRecord& file : files) m_profile->m_commonFiles.push_back(file.name);
  }
  FillDownloadLinks();
  if (CControlUI* support = FindControl(L"btn_support")) {
    std::wstring name = m_profile ? m_profile->real_name : std::wstring();
    // A profile without a real name, or no profile, shows the "information incomplete" text on the
    // button and in its tooltip.
    if (name.empty()) name = Text(L"no_name", L"信息未完善");
    support->SetText(name.c_str());
    support->SetToolTip(name.c_str());
  }
  const std::wstring vendor = ConfiguredVendor();
  if (vendor == kVendorHidden) {
    if (CControlUI* status = FindControl(L"btn_status")) status->SetBkImage(L"btn_invisible.png");
    SetOnlineState(2);
  }
  if (vendor != kVendorSessions) SetVisibleIf(L"opt_session", false);
  // CreateDirectoryW makes only the last folder of a path, so UserData has to come before
  // UserData\Download. The results are ignored because the calls also fail when the folders
  // already exist, which is the usual case.
  CreateDirectoryW((GetModuleFolder() + L"UserData").c_str(), nullptr);
  CreateDirectoryW((GetModuleFolder() + L"UserData\\Download").c_str(), nullptr);

  // These lookups are kept for the window's life. Any of them can be null when the layout lacks
  // the control or has another type under that name, which is why each use tests the pointer.
  m_switch = Tab(L"switch");
  m_editId = FindControl(L"edit_id");
  m_comboId = FindControlAs<CComboUI>(L"combo_id", L"Combo");
  m_connectButton = FindControl(L"btn_connect");
  m_progress = FindControlAs<CProgressUI>(L"progress_connect", L"Progress");
  m_lock1 = FindControl(L"control_lock1");
  m_lock2 = FindControl(L"control_lock2");
  m_notify = FindControl(L"text_notify");
  m_notify2 = FindControl(L"text_notify2");
  m_morePrize = FindControl(L"btn_more_prize");
  m_cancelButton = FindControl(L"btn_cancel");
  m_horSupport = FindControl(L"hor_support");
  m_horUser = FindControl(L"hor_user");
  m_searchList = FindControlAs<CListUI>(L"_main_search_list", L"List");
  // The hub's peer events fill the queue and take the agent's actions on it.
  m_waiting = std::make_unique<CZTWaitingUI>(m_hWnd, &m_PaintManager);
  m_waiting->Init(this);
  InitChatList();
  m_supportList = std::make_unique<CZTSupportListUI>(m_hWnd, m_profile, &m_PaintManager);
  m_supportList->Attach(this);
  // The contacts' trees come from the layout; their replies are asked for by the start requests.
  m_userList = std::make_unique<CZTUserListUI>(m_hWnd, &m_PaintManager, m_profile);
  m_userList->SetCallback(this);
  m_userList->Init();
  InitOrderLists();
  // Connecting and cancelling start out disabled.
  if (m_connectButton) {
    m_connectButton->SetEnabled(false);
    m_connectButton->SetHSL(true, 0, 0, 0);
  }
  if (m_cancelButton) m_cancelButton->SetEnabled(false);
  if (m_horSupport) m_horSupport->SetVisible(false);
  if (m_horUser) m_horUser->SetVisible(false);

  ApplyRights();
  if (CLabelUI* logo = FindControlAs<CLabelUI>(L"label_logo", L"Label")) {
    // A title in config.ini replaces the logo text, and only then is the font changed; without one
    // the layout's own logo stays.
    const std::wstring title = m_ini.GetString(L"CustomVersion", L"main_title");
    if (!title.empty()) {
      logo->SetText(title.c_str());
      logo->SetFont(5);
    }
  }
  LoadRecentIds();
  if (m_searchList) m_searchList->SetVisible(false);
  UpdateQueueTip();
  SendStartRequests();
  ScheduleNotices();
  if (m_profile) GetProblemTypeInfo(m_profile->company_id);
  // Other vendors' installations also ask the server for their branding. The time of the last
  // known change goes along; with none stored, the start of 2013 is sent instead.
  if (vendor != kOwnVendor) {
    CZTOEM::GetInstance().RequestWebItems(m_profile ? m_profile->company_id : vendor,
                                          CZTOEM::GetInstance().GetValue(L"last_modify_time", L"2013-01-01 00:00:00"));
  }
  m_questionId = CZTConfig::GetInstance().GetIni().GetString(L"Main", L"question_id");
  // The alternative layout has its own first page, and its ticket mark is requested here.
  if (m_profile && m_profile->m_alternativeLayout) {
    NewTicketCount();
    ShowPage(kPageMainAlternative);
  }
  if (m_switch) {
    // Runs after the page choice above, so a positive init_ui of this account overrides the
    // alternative layout's page. Zero, also the default, leaves the current page as it is.
    m_defaultPage = m_ini.GetInt(AccountSection(), L"init_ui", 0);
    if (m_defaultPage > 0) ShowPage(m_defaultPage);
  }
  // The browser host starts with the main window; its pages carry tokens made with the agent's key.
  if (CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance(); wrapper && m_profile) {
    wrapper->SetCredentials(m_profile->login_name, m_profile->m_signInPassword);
  }
  if (m_profile) {
    // The requester gets its base address before it is started, and the password is asked for only
    // once it runs. Keep this order.
    m_imRequester.SetApiBase(IMRestBase());
    m_imRequester.Start(m_profile->company_id, m_profile->client_id, m_profile->login_name,
                        m_profile->m_signInPassword);
    RequestIMPassword();
  }
}

void CZTMainDlg::ApplyRights() {
  // One table serves both layouts: each row has the control's name in the normal and in the
  // alternative layout and the right that enables it. Without a profile a default set of rights is
  // used.
  const bool alternative = m_profile && m_profile->m_alternativeLayout;
  const CZTClient::AgentRights rights = m_profile ? m_profile->m_rights : CZTClient::AgentRights{};
  const struct {
    const wchar_t* normal;
    const wchar_t* alternative;
    bool granted;
  } options[] = {
      {L"opt_ask", L"opt_ask1", rights.ask},
      {L"opt_remote", L"opt_remote1", rights.remote},
      {L"opt_visit", L"opt_visit1", rights.visit},
      {L"opt_callcenter", L"opt_callcenter1", rights.callCenter},
  };
  const std::wstring noAccess = Text(L"no_access_tip", L"您还没有开通此权限，请让管理员在管理后台为您授权");
  for (const auto& option : options) {
    CControlUI* control = FindControl(alternative ? option.alternative : option.normal);
    // A control that the current layout lacks is skipped, and the other rows are still handled.
    if (!control) continue;
    control->SetEnabled(option.granted);
    if (!option.granted) control->SetToolTip(noAccess.c_str());
  }
  if (alternative) SetEnabledIf(L"opt_ticket", true);
  // Hidden until the rights answer grants adding tasks.
  SetVisibleIf(L"btn_addtask", m_profile && m_profile->m_agentRights.HasRight(m_profile->client_id));
}

void CZTMainDlg::SendStartRequests() {
  // The requests need the company, client and login of the profile, so without one nothing is
  // sent.
  if (!m_profile) return;
  const CZTClient& self = *m_profile;
  // The call centre data is requested only for agents with that right, whose option ApplyRights
  // has enabled.
  if (self.m_rights.callCenter) {
    GetSubAccount(self.company_id);
    GetCallCenterRecord(self.client_id);
  }
  GetSupportList(self.company_id);
  GetAllGroups(self.login_name, self.company_id, self.client_id, L"chs");
  GetAllUserGroup();
  GetRecentContacts(self.company_id, self.client_id, self.m_crmMode != 0);
  GetMessageInfo(self.company_id);
  GetSupporterPower();
}

void CZTMainDlg::FillDownloadLinks() {
  const std::wstring host = CZTConfig::GetInstance().GetWebHost();
  const std::wstring company = m_ini.GetString(L"CustomVersion", L"company_loginname");
  std::wstring base;
  // The plain host is used only when both hold: config.ini names no company and the installation
  // belongs to the own vendor. Otherwise the company's prefix and a dot go in front of the host.
  // The two page paths are the same in both cases.
  if (company.empty() && InstallationVendorId() == kOwnVendor) {
    base = L"http://" + host;
  } else {
    base = L"http://" + (m_profile ? m_profile->m_companyHostPrefix : std::wstring()) + L"." + host;
  }
  if (CControlUI* url = FindControl(L"edit_url1")) url->SetText((base + L"/xiazai").c_str());
  if (CControlUI* url = FindControl(L"edit_url2")) url->SetText((base + L"/download.php").c_str());
}

// ---- title and counters ----

std::wstring CZTMainDlg::VersionedTitle(const std::wstring& name) const { return name + L" V" + GetAppVersion(); }

void CZTMainDlg::OnLanguageChanged() {
  // The base class goes first, so the product title is written last and is not lost to the texts
  // of the new language.
  CZTWindowImplBase::OnLanguageChanged();
  // Before the window exists only the base class part is done.
  if (!IsWindow(m_hWnd)) return;
  // The branding name comes first and config.ini's title is the fallback. VersionedTitle then adds
  // the version: "Desk" with version 3.1 becomes "Desk V3.1".
  std::wstring name = CZTOEM::GetInstance().GetValue(L"full_product_name", L"");
  if (name.empty()) name = m_ini.GetString(L"OEMInfo", L"title");
  const std::wstring title = VersionedTitle(name);
  SetWindowTextW(m_hWnd, title.c_str());
  if (CControlUI* label = FindControl(L"label_title")) label->SetText(title.c_str());
  if (CControlUI* version = FindControl(L"text_version")) version->SetText(title.c_str());
}

void CZTMainDlg::OnOEMInfoChanged(bool fromServer) {
  std::wstring name = CZTOEM::GetInstance().GetValue(L"full_product_name", L"", fromServer);
  // Only a local lookup falls back, first to config.ini and then to the language text. A server
  // answer without a name ends below with the title unchanged, so it cannot replace a good name by
  // a default.
  if (!fromServer && name.empty()) {
    name = m_ini.GetString(L"OEMInfo", L"title",
                           CZTLanguage::GetInstance().GetText(L"LoginDlg", L"title", L"托尔万服务管理平台"));
  }
  if (name.empty()) return;
  const std::wstring title = VersionedTitle(name);
  if (CControlUI* label = FindControl(L"label_title")) label->SetText(title.c_str());
  if (CControlUI* version = FindControl(L"text_version")) version->SetText(title.c_str());
}

void CZTMainDlg::SetMessageCount(int count) {
  // Each layout has its own pair of badges; HideMessageCounts makes the same choice and has to be
  // kept in step.
  const bool alternative = m_profile && m_profile->m_alternativeLayout;
  ShowCounter(FindControl(alternative ? L"message_count3" : L"message_count"),
              FindControl(alternative ? L"message_count4" : L"message_count2"), count);
}

// Exactly one badge of the pair is visible for a positive count: 9 shows the small one, 10 the
// large one. Zero or less hides both. If either control is missing nothing changes.
void CZTMainDlg::ShowCounter(CControlUI* small, CControlUI* large, int count) {
  if (!small || !large) return;
  if (count < 1) {
    small->SetVisible(false);
    large->SetVisible(false);
    return;
  }
  const std::wstring text = std::to_wstring(count);
  small->SetText(text.c_str());
  large->SetText(text.c_str());
  small->SetVisible(count < 10);
  large->SetVisible(count >= 10);
}

void CZTMainDlg::HideMessageCounts() {
  const bool alternative = m_profile && m_profile->m_alternativeLayout;
  SetVisibleIf(alternative ? L"message_count3" : L"message_count", false);
  SetVisibleIf(alternative ? L"message_count4" : L"message_count2", false);
}

// The company contacts are loaded by a part of the contacts not here; the refresh button the
// click disabled comes back all the same.
void CZTMainDlg::OnGetAllUserGroup(const ZTWebResult& result) {
  SetEnabledIf(L"opt_refresh", true);
  if (m_userList) m_userList->OnCompanyGroupsLoaded(result.ok, result.items);
}

void CZTMainDlg::OnGetCompanyContacts(const ZTWebResult& result) {
  // Gives the refresh button back only when an answer with context 0 failed or came empty. Other
  // answers leave the button alone.
  if (result.context == 0 && (!result.ok || result.items.empty())) SetEnabledIf(L"opt_refresh", true);
}

// Builds the page address for a token according to what it was requested for. Purposes 0 and 1
// lead to the same page. An unknown purpose, or purpose 4 without a profile, gives an empty
// string, on which OnGetRand opens nothing.
std::wstring CZTMainDlg::TokenPageUrl(int purpose, const std::wstring& token) const {
  CZTConfig& config = CZTConfig::GetInstance();
  const std::wstring host = L"http://" + config.GetWebHost();
  const std::wstring login = m_profile ? m_profile->login_name : L"";
  const std::wstring vendor = UrlEncodeW(config.GetVendorId());
  switch (purpose) {
    case 0:
    case 1:
      return MakeForwardPageUrl(config.GetWebHost(), host + L"/NewAgent/login.php?vendor=" + vendor, token, login);
    case 2:
      return MakeForwardPageUrl(config.GetWebHost(), host + L"/vmt2016/agent/user.php?vendor=" + vendor, token, login);
    case 4: {
      if (!m_profile) return L"";
      const std::wstring page = host + L"/vmt2016/agent/callTasks.php?aId=" + UrlEncodeW(m_profile->company_id) +
                                L"&sId=" + UrlEncodeW(m_profile->client_id) + L"&userName=" + UrlEncodeW(login);
      return MakeForwardPageUrl(config.GetWebHost(), page, token, login);
    }
    case 5:
      return host + L"/vmt2016/ztapi/AutoLogin.php?UserName=" + UrlEncodeW(login) + L"&PassPhrase=" +
             UrlEncodeW(token) + L"&url=" + UrlEncodeW(WStrToBase64(L"/vmt2016/agent/tickets.php?type=1"));
    default:
      return L"";
  }
}

void CZTMainDlg::OnGetRand(const ZTWebResult& result) {
  if (!result.ok || result.items.empty() || result.items[0].empty()) {
    // A chat page that waits for its token must hear of the failure too, so it gets an empty token
    // under its tag. Failures for the other pages are only logged.
    if (result.context == kChatPageToken) OnChatPageToken(result.tag, L"");
    WriteLog(L"no page token came for page " + std::to_wstring(result.context) + L"; no page opened");
    return;
  }
  if (result.context == kDispatchPageToken) {
    // The dialog may have been closed while the request was under way; the token is then dropped.
    if (m_dispatch) m_dispatch->LoadDispatchPage(result.items[0]);
    return;
  }
  if (result.context == kChatPageToken) {
    OnChatPageToken(result.tag, result.items[0]);
    return;
  }
  const std::wstring url = TokenPageUrl(result.context, result.items[0]);
  if (!url.empty()) OpenUrlInBrowser(url);
}

void CZTMainDlg::OnNewTicketCount(const ZTWebResult& result) {
  if (!result.ok || result.items.empty()) return;
  // Only turns the mark on. Text that is not a number is read as 0 and leaves the mark as it was.
  if (std::wcstol(result.items[0].c_str(), nullptr, 10) > 0) SetVisibleIf(L"ticket_count", true);
}

void CZTMainDlg::OnSupporterPower(bool success, const ZTWebItems& items) {
  // A failed request returns before Parse, so the rights known so far and the button stay as they
  // are.
  if (!success) {
    WriteLog(L"GetSupportPower Fail");
    return;
  }
  if (!m_profile) return;
  // An answer without items is parsed as an empty string. Whatever the outcome, the button is set
  // again below from the rights that hold afterwards.
  switch (m_profile->m_agentRights.Parse(items.empty() ? std::wstring() : items[0])) {
    case ZTAgentRights::ParseResult::kEmpty:
      WriteLog(L"GetSupportPower: empty answer, no rights granted");
      break;
    case ZTAgentRights::ParseResult::kUnreadable:
      WriteLog(L"GetSupportPower: answer is not a JSON object, rights unchanged");
      break;
    case ZTAgentRights::ParseResult::kParsed:
      break;
  }
  SetVisibleIf(L"btn_addtask", m_profile->m_agentRights.HasRight(m_profile->client_id));
}

// ---- settings, skin, hot key ----

void CZTMainDlg::OnSettingsSaved(bool sendByEnter, int shakeMode, bool chatVoice, bool queueVoice, bool urgeNotify,
                                 bool limitWaiting, int waitingLimit, const std::wstring& limitTip) {
  CZTConfig& config = CZTConfig::GetInstance();
  config.SetSendByEnter(sendByEnter);
  config.SetShakeWindow(shakeMode);
  config.SetChatVoiceRemind(chatVoice);
  config.SetQueueVoiceRemind(queueVoice);
  config.SetUrgeNotify(urgeNotify);
  config.SetMaxWaitUser(limitWaiting, waitingLimit, limitTip);
}

void CZTMainDlg::OnHotKeyChanged(const std::wstring& hotKey) {
  // An empty letter means the stored key, as RegisterScreenshotHotKey reads it, so the message can
  // also concern a key the user did not just choose.
  if (!RegisterScreenshotHotKey(hotKey)) {
    ShowBox(Text(L"hotkey_fail", L"截图快捷键设置失败，可能已被其他程序占用"));
  }
}

// Only asks for a token; the page opens in the browser when the answer reaches OnGetRand.
void CZTMainDlg::OnModifyInfo() { GetRand(1, 0); }

void CZTMainDlg::OnSettingsDlgClosed(CZTMainSetDlg* dialog) {
  // The same pattern as for the question tip: only the current dialog is accepted, and the member
  // is cleared before the delete.
  if (dialog != m_settings) return;
  m_settings = nullptr;
  delete dialog;
}

// The key goes to the chat frame's window, which handles WM_HOTKEY; without a frame nothing
// would hear it, so the registration fails.
bool CZTMainDlg::RegisterScreenshotHotKey(const std::wstring& letter) {
  CZTConfig& config = CZTConfig::GetInstance();
  const HWND frame = m_owner ? m_owner->GetChatFrameWindow() : nullptr;
  std::wstring use = letter;
  // An empty letter registers the stored key again. A new letter first releases the previous hot
  // key and then replaces the stored one.
  if (use.empty()) {
    use = config.GetCutScreenHotKey();
  } else {
    const std::wstring previous = config.GetCutScreenHotKey();
    if (!previous.empty()) {
      const ATOM old = GlobalFindAtomW(previous.c_str());
      // Global string atoms start at 0xC000 and an application's hot key ids must lie below that,
      // so the difference serves as the id: atom 0xC012 gives id 0x12. The same text yields the
      // same atom, which is how the old registration is found again.
      if (old && frame) UnregisterHotKey(frame, old - 0xC000);
    }
    // The choice is stored before the registration is tried, so it remains stored when that fails
    // or there is no frame.
    config.SetCutScreenHotKey(use);
  }
  if (use.empty() || !frame) return false;
  const ATOM atom = GlobalAddAtomW(use.c_str());
  if (!atom) return false;
  // Only the first character counts, combined with Alt. It is passed as a virtual-key code, which
  // equals the character code for capital A to Z and for 0 to 9, so the stored key should begin
  // with one of these.
  return RegisterHotKey(frame, atom - 0xC000, MOD_ALT, use[0]) != FALSE;
}

void CZTMainDlg::OnSkinChosen(int index) {
  std::wstring image;
  // Index 0 stands for the vendor's own background on other vendors' installations, provided its
  // file exists. Otherwise the numbered picture is used: index 3 gives "bg3.png", and index 0
  // falls back to "bg0.png".
  if (index == 0 && ConfiguredVendor() != kOwnVendor) {
    const std::wstring file = CZTOEM::GetInstance().GetValue(L"bg_skin_default", L"");
    const std::wstring path = GetModuleFolder() + L"skin\\" + file;
    // The empty name has to be ruled out separately, because the path would then be the skin
    // folder itself and could pass the existence test.
    if (!file.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) image = path;
  }
  if (image.empty()) image = L"bg" + std::to_wstring(index) + L".png";
  CZTConfig::GetInstance().SetBkImage(image);
  CZTSkin::GetInstance().SetBkImage(image);
}

void CZTMainDlg::OnSkinDlgClosed(CZTChangeSkinDlg* dialog) {
  if (dialog != m_skinPicker) return;
  m_skinPicker = nullptr;
  delete dialog;
}

void CZTMainDlg::OnSkinImage(std::wstring picture) {
  // Reverses OnSkinChosen. A backslash marks a full path, which only the vendor's picture has,
  // hence index 0.
  if (picture.find(L'\\') != std::wstring::npos) {
    m_backgroundIndex = 0;
    return;
  }
  const size_t dot = picture.find(L'.');
  if (dot == std::wstring::npos) return;
  // Takes the digits between the two-letter prefix and the dot: in "bg12.png" the dot is at 4, so
  // two characters from position 2 give 12. "bg.png" leaves an empty number, which reads as 0. A
  // name without a dot has already returned with the index unchanged.
  const std::wstring number = dot > 2 ? picture.substr(2, dot - 2) : std::wstring();
  m_backgroundIndex = static_cast<int>(std::wcstol(number.c_str(), nullptr, 10));
}

// ---- sessions, dispatch, customers ----

void CZTMainDlg::AddSessionListRow(const std::string& peer, const std::wstring& customId, uint16_t chatIndex) {
  auto* list = FindControlAs<CListUI>(L"_session_list", L"List");
  if (!list) return;
  auto* row = new CListTextElementUI;
  // The chat index is the row's key; RemoveSessionListRow finds the row by it.
  row->SetTag(chatIndex);
  // The row joins the list before its texts are set, because a DuiLib text row ignores SetText
  // while it has no owner list. From here on the list owns the row.
  list->Add(row);
  row->SetText(0, AnsiToWide(peer).c_str());
  row->SetText(1, customId.c_str());
}

void CZTMainDlg::RemoveSessionListRow(const std::string& /*peer*/, uint16_t chatIndex) {
  auto* list = FindControlAs<CListUI>(L"_session_list", L"List");
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    // Compares the chat index alone, cast back to the 16 bits that were stored. It returns after
    // the first match, so the shifted positions after the removal do no harm.
    if (static_cast<uint16_t>(list->GetItemAt(i)->GetTag()) == chatIndex) {
      list->RemoveAt(i);
      return;
    }
  }
}

void CZTMainDlg::UpdateCustomerInfo(const std::wstring&, const std::wstring&, const std::wstring&,
                                    const std::wstring&, const std::wstring&) {
  // Without a contacts controller the customer records are not here to update.
}

void CZTMainDlg::UpdateCustomerName(const std::wstring&, const std::wstring&) {}

// ---- notices ----

int CZTMainDlg::NoticeDelayMinutes(unsigned seed) {
  // One step of a linear congruential generator, reduced to 1 to 120; unsigned overflow simply
  // wraps. Seed 0 gives 2531011, shifted right by 16 bits that is 38, so the result is 39. Seed 1
  // gives 42. The same seed yields the same value.
  const uint32_t state = static_cast<uint32_t>(seed) * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF) % 120 + 1;
}

void CZTMainDlg::ScheduleNotices() {
  const std::wstring now = GetNowText(true);
  const std::wstring today = now.substr(0, 10);
  // Expects a date of 10 characters, a separator and a time of 8. The length test matters because
  // substr throws when it starts past the end. A shorter text leaves the time empty, which counts
  // as outside the morning span below.
  const std::wstring time = now.size() >= 19 ? now.substr(11, 8) : std::wstring();
  const std::wstring stored = m_ini.GetString(L"Notice", L"notice_date");
  // Today's notices came already.
  if (!stored.empty() && Lower(today) <= Lower(stored)) return;
  // Zero-padded times sort as text in time order. Both bounds are exclusive: 08:00:01 is delayed,
  // while 08:00:00 and 10:00:00 go straight to the request.
  if (time > L"08:00:00" && time < L"10:00:00") {
    const int delay = NoticeDelayMinutes(static_cast<unsigned>(std::time(nullptr)));
    m_ini.WriteInt(L"Notice", L"rand_min", delay);
    // The period is the drawn value times 60 in milliseconds: 60 to 7200 ms.
    SetTimer(kNoticeTimer, static_cast<UINT>(delay) * 60u);
    return;
  }
  GetSupportNotice(m_profile ? m_profile->login_name : L"");
}

void CZTMainDlg::RequestNotices() {
  WriteLog(L"menu: begin get notice");
  GetSupportNotice(m_profile ? m_profile->login_name : L"");
  // Marks the request as the user's own, so OnGetSupportNotice also shows notices that were seen
  // before.
  m_noticesRequested = true;
}

void CZTMainDlg::OnGetSupportNotice(const ZTWebResult& result) {
  // A single empty item means there are no notices. Returning before the date is written lets a
  // later start on the same day ask again.
  if (!result.ok || (result.items.size() == 1 && result.items[0].empty())) return;
  m_ini.WriteString(L"Notice", L"notice_date", GetNowText(true).substr(0, 10));
  std::vector<std::wstring> seen;
  // The old ids must be read before the loop, which writes the new ones over the same numbered
  // keys; otherwise new notices would count as seen.
  LoadStoredNotices(seen);
  for (size_t i = 0; i < result.items.size(); ++i) {
    main_texts::Notice notice;
    if (!main_texts::ParseNotice(result.items[i], notice)) continue;
    const std::wstring& id = notice.id;
    m_ini.WriteString(L"Notice", L"notice_" + std::to_wstring(i), id);
    // A notice is skipped only if it was seen before, is not a repeating one and was not asked for
    // by the user. Its id has been stored by then, so it still counts as seen next time.
    if (!m_noticesRequested && !notice.repeats && ContainsNotice(seen, id)) continue;
    auto* window = new CZTNotifyWindow(notice.title, notice.text, this, L"", 0, L"", true);
    if (!window->CreateWithStyle(m_hWnd, L"")) {
      WriteLog(L"notice " + id + L" could not be shown", L"ui");
      delete window;
    }
  }
  // The count limits what LoadStoredNotices reads, so numbered keys left over from a longer
  // earlier list are ignored.
  m_ini.WriteInt(L"Notice", L"count", static_cast<int>(result.items.size()));
  m_noticesRequested = false;
}

void CZTMainDlg::OnCreateKnowledgeBase(const ZTWebResult& result) {
  if (!result.ok) ShowBox(Text(L"knowledge_failed", L"生成知识库失败"));
}

void CZTMainDlg::OnSetVisitorInfo(const ZTWebResult& result) {
  constexpr intptr_t kVisitorInfoQuery = 4;
  if (!result.ok) {
    if (!result.items.empty()) WriteLog(L"visitor information not saved: " + result.items[0], L"ui");
    return;
  }
  // Saving and querying share this answer; the context tells them apart. A query counts as
  // successful only with more than three items.
  if (result.context != kVisitorInfoQuery) {
    WriteLog(L"保存网页聊天用户信息成功", L"ui");
  } else if (result.items.size() <= 3) {
    WriteLog(L"获取网页聊天用户信息失败", L"ui");
  } else {
    // The visitor list that shows them is not part of this window yet.
    WriteLog(L"visitor information of " + std::to_wstring(result.items.size()) + L" lines came", L"ui");
  }
}

void CZTMainDlg::LoadStoredNotices(std::vector<std::wstring>& ids) {
  // Without a stored count nothing is read, and the first notices all count as new.
  const int count = m_ini.GetInt(L"Notice", L"count", 0);
  for (int i = 0; i < count; ++i) ids.push_back(m_ini.GetString(L"Notice", L"notice_" + std::to_wstring(i)));
}

bool CZTMainDlg::ContainsNotice(const std::vector<std::wstring>& ids, const std::wstring& id) {
  for (const std::wstring& stored : ids) {
    if (stored == id) return true;
  }
  return false;
}

// ---- factory ----

std::unique_ptr<CZTMainWindowInterface> CZTMainDlgFactory::CreateMainWindow(CZTSupportContainer& hub, int accountIndex,
                                                                           CZTMainDlgCallback* owner) {
  // The caller owns the result. It has no window until Build is called.
  return std::make_unique<CZTMainDlg>(hub, accountIndex, owner);
}
