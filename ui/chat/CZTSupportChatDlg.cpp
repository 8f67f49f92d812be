/*
 * Runs a support chat window on top of CZTChatDlg: starting and ending a service, remote control,
 * charging, binding the customer to a company and handing over to a colleague. Clicks arrive in
 * OnNotify and mostly become requests on m_supportCallback; the replies come back later through
 * separate methods that update m_customerInfo, the service record and the named controls. Init
 * supplies the profiles and the callback that OnInitWindow reads, so it has to come before the
 * window is created. Child dialogs are held by raw pointers, freed in their closing callbacks or,
 * if still open, in the destructor.
 */
#include "ui/chat/CZTSupportChatDlg.h"

#include <cstdint>
#include <ctime>
#include <cwchar>
#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/CZTExtension.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/window_helpers.h"
#include "session/CZTClient.h"
#include "session/CZTContainer.h"
#include "session/CZTNotifyDatabase.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"
#include "ui/webchat/money_text.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/shell/ui_helpers.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "ui/webchat/CZTServiceRecordDlg.h"

using namespace DuiLib;

namespace {

// The language file section that SupportText reads this window's texts from.
constexpr const wchar_t* kSection = L"SupportChatDlg";
constexpr const wchar_t* kLogTag = L"service button";
// The agent profile's flag: tickets are on.
constexpr size_t kTicketFlag = 15;

// "Y-M-D" of today, the form the web API writes end dates in.
std::wstring Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t text[32];
  // Month and day are padded to two digits so that text order equals date order, which
  // IsServiceExpired relies on: "2024-03-07" sorts before "2024-11-01", while an unpadded
  // "2024-3-07" would not.
  std::swprintf(text, 32, L"%02d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
  return text;
}

// Compares letter by letter after lower-casing and returns -1, 0 or 1. When one text is the start
// of the other, the shorter is the smaller: "2024-03-07" against "2024-03-07 23:59" gives -1.
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const wint_t x = std::towlower(static_cast<wint_t>(a[i]));
    const wint_t y = std::towlower(static_cast<wint_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The leading digits of a count text ("5次" is 5); 0 when it has none.
long long LeadingCount(const std::wstring& text) {
  long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + (c - L'0');
    // Checked after each digit, so a long run of digits stops at the cap before the multiplication
    // by ten can overflow.
    if (value > money_text::kMaxCents) return money_text::kMaxCents;
  }
  return value;
}

// The amount at the start of a control text ("100.00元" is 10000 cents).
bool LeadingCents(const std::wstring& text, long long& cents) {
  // Digits and dots are taken as they come, without checking their arrangement: "1.2.3元" passes
  // "1.2.3" on, and ParseCents decides whether that is an amount. A text that starts with anything
  // else passes an empty string.
  size_t end = 0;
  while (end < text.size() && ((text[end] >= L'0' && text[end] <= L'9') || text[end] == L'.')) ++end;
  return money_text::ParseCents(text.substr(0, end), cents);
}

// The language text's first conversion ("%0.2lf", "%d") replaced by the value; language files
// are not trusted as formats. Without one the value comes first.
std::wstring FillFormat(const std::wstring& format, const std::wstring& value) {
  // Traced with "%d次" and "4": start is 0, the scan stops at once on 'd', so end is 1, and the
  // result is the empty head, "4" and "次". With "%0.2lf元" the scan skips '0', '.', '2' and 'l' and
  // stops on 'f'.
  const size_t start = format.find(L'%');
  if (start == std::wstring::npos) return value + format;
  size_t end = start + 1;
  while (end < format.size() && std::wcschr(L"0123456789.-+ #l", format[end])) ++end;
  // The text ended inside the conversion, with no letter to close it, so it is treated like a text
  // without one.
  if (end >= format.size()) return value + format;
  return format.substr(0, start) + value + format.substr(end + 1);
}

}  // namespace

// With no summary given, the window's own record stands in, so m_serviceRecord is set either way
// and the methods below use it without a null check. A record passed in is not deleted here and
// has to outlive the window's use of it. m_contactGiven remembers whether a contact person was
// known before any reply filled the field in.
CZTSupportChatDlg::CZTSupportChatDlg(ZTConnectUserInfo* summary, bool closeOnFinish, bool peerIsAgent)
    : m_serviceRecord(summary ? summary : &m_ownRecord), m_closeOnFinish(closeOnFinish), m_peerIsAgent(peerIsAgent) {
  m_contactGiven = !m_serviceRecord->contactPerson.empty();
}

CZTSupportChatDlg::~CZTSupportChatDlg() {
  // The look-ups hold this object as the requester, so they are withdrawn before anything of it is
  // torn down.
  if (m_contactLookups) m_contactLookups->CancelLookups(this);
  CloseSideDialogs();
  CloseChargeWindow();
  delete m_freeServiceType;
  if (m_crmBindDlg) {
    // Its final message, when its window still goes now, deletes it through OnCrmBindUserDlgClosed.
    CZTCrmBindUserDlg* dialog = m_crmBindDlg;
    if (::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
    // The local copy is needed because the callback clears the member. If the member still equals
    // the copy, the callback did not run and the dialog is deleted here; otherwise it is already
    // gone and a second delete would free it twice. The blocks below and CloseChargeWindow follow
    // the same pattern.
    if (m_crmBindDlg == dialog) delete dialog;
    m_crmBindDlg = nullptr;
  }
  if (m_searchCompanyDlg) {
    CZTSearchCompanyDlg* dialog = m_searchCompanyDlg;
    if (::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
    if (m_searchCompanyDlg == dialog) delete dialog;
    m_searchCompanyDlg = nullptr;
  }
  if (m_companyDetailDlg) {
    CZTCompanyDetailDlg* dialog = m_companyDetailDlg;
    if (::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
    if (m_companyDetailDlg == dialog) delete dialog;
    m_companyDetailDlg = nullptr;
  }
}

// serviceTypes is kept as a pointer, not copied: SelectFreeServiceType and OpenChargeWindow read
// the list later, so it has to live on and may be filled after this call. A missing peer profile
// gives an empty title.
void CZTSupportChatDlg::Init(CZTChatRecord* recordStore, CZTClient* selfProfile, CZTClient* peerProfile,
                             const std::vector<ZTServiceChargeInfo>* serviceTypes, CZTSupportChatDlgCallback* owner) {
  CZTChatDlg::Init(recordStore, selfProfile, peerProfile, peerProfile ? peerProfile->GetDisplayName() : L"", owner);
  m_serviceTypes = serviceTypes;
  m_supportCallback = owner;
}

std::wstring CZTSupportChatDlg::SupportText(const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(kSection, key, fallback);
}

bool CZTSupportChatDlg::CrmMode() const { return m_selfProfile && m_selfProfile->IsCrmMode(); }

// Decides between two courses. For a customer who came with a password the service counts as
// started when the window opens, the service type button is not enabled by the loaded data, and
// FinishService stops the remote view and closes instead of sending an end request.
bool CZTSupportChatDlg::CameWithPassword() const { return m_peerProfile && m_peerProfile->bWithPassword; }

// ---- Controls ---------------------------------------------------------------------------------

void CZTSupportChatDlg::EnableControl(const wchar_t* name, bool enabled) {
  // A name that the loaded skin does not contain is ignored, so callers can address controls of
  // several layouts without asking which one is in use. The other helpers below do the same.
  if (CControlUI* control = FindControl(name)) control->SetEnabled(enabled);
}

void CZTSupportChatDlg::ShowControl(const wchar_t* name, bool visible) {
  if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
}

void CZTSupportChatDlg::SetControlText(const wchar_t* name, const std::wstring& text, bool tooltip) {
  CControlUI* control = FindControl(name);
  if (!control) return;
  control->SetText(text.c_str());
  // Without the flag the old tooltip stays, so a control that once got one should be set with the
  // flag again when its text changes.
  if (tooltip) control->SetToolTip(text.c_str());
}

std::wstring CZTSupportChatDlg::ControlText(const wchar_t* name) {
  CControlUI* control = FindControl(name);
  return control ? std::wstring(control->GetText()) : std::wstring();
}

void CZTSupportChatDlg::InfoLine(const wchar_t* key, const wchar_t* fallback) {
  ShowStatusMessage(SupportText(key, fallback), 3, true);
}

void CZTSupportChatDlg::Notice(const std::wstring& text) {
  CreateMessageBox(text, m_hWnd, nullptr, 0);
}

// The id comes back in OnMessageBoxResult and selects what the answer does, so each kind of
// question needs its own. No pointer to the box is kept once it is shown; it is deleted here only
// when its window could not be made. An empty yesText leaves the button's text from the skin.
void CZTSupportChatDlg::ShowQuestion(const std::wstring& text, int id, bool question, const wchar_t* skin,
                                     const std::wstring& yesText) {
  auto* box = new CZTMessageBoxDlg(true, skin, text, question, 0, id, this);
  if (!box->CreateWithStyle(m_hWnd, L"")) {
    WriteLog(L"the question box " + std::to_wstring(id) + L" could not be made");
    delete box;
    return;
  }
  if (!yesText.empty()) {
    if (CControlUI* yes = box->FindControl(L"btn_ok")) yes->SetText(yesText.c_str());
  }
  box->CenterWindow();
  box->ShowWindow(true);
}

void CZTSupportChatDlg::MissingWindow(const std::wstring& window, const std::wstring& request) {
  m_missingWindow = window;
  WriteLog(request + L": the " + window + L" is not part of this program yet", kLogTag);
}

// A chat hosted in the shared chat frame sets its title through SetChatTitle, a free window on its
// own handle. It is called again when service data arrives, since the profile's company may have
// changed by then.
void CZTSupportChatDlg::ApplyTitle() {
  const std::wstring name = m_peerProfile ? m_peerProfile->GetDisplayName() : std::wstring();
  if (IsHosted()) {
    SetChatTitle(name);
  } else {
    SetWindowTextW(m_hWnd, name.c_str());
  }
  SetControlText(L"label_title", name);
}

// ---- Window -----------------------------------------------------------------------------------

void CZTSupportChatDlg::OnInitWindow() {
  // The base goes first because everything below looks up controls or uses the window handle.
  CZTChatDlg::OnInitWindow();
  SetWindowIcons(m_hWnd, false);
  // The two flags choose the greeting: both give tip1, automatic acceptance alone tip2, the
  // password alone tip4, and neither gives no line.
  const bool autoAccept = m_serviceRecord->autoConnect;
  const bool password = CameWithPassword();
  if (autoAccept && password) {
    InfoLine(L"tip1", L"温馨提示：该客户通过服务密码排队，设置了自动接受连接请求");
  } else if (autoAccept) {
    InfoLine(L"tip2", L"温馨提示：该客户设置了自动接受连接请求");
  } else if (password) {
    InfoLine(L"tip4", L"温馨提示：该客户通过服务密码排队");
  }
  if (password) {
    OnServiceStarted(false);
  } else {
    OnServiceClosed();
    // This has to follow OnServiceClosed, which enables the same button. The button stays off
    // until both SetStartTime and OnClientInfo have delivered their data.
    EnableControl(L"btn_sendservetype", false);
  }
  SetControlText(L"edit_from", L"客户端");
  ShowControl(L"company_info", false);
  ShowControl(L"service_info", false);
  if (m_peerProfile && !m_serviceRecord->companyName.empty()) {
    // The company is entered with an empty contact first; the call below repeats it with the
    // contact when one is known. Both come before ApplyTitle, so the title is read from the
    // updated profile.
    m_peerProfile->SetCompanyAndContact(m_serviceRecord->companyName, L"");
    m_peerProfile->company_name = m_serviceRecord->companyName;
    m_companyGiven = true;
  }
  if (m_peerProfile && m_contactGiven)
    m_peerProfile->SetCompanyAndContact(m_serviceRecord->companyName, m_serviceRecord->contactPerson);
  ApplyTitle();
  if (CrmMode()) {
    SetControlText(L"text_company", SupportText(L"not_bind", L"未建立客户档案"));
    // The customer's record in the contact lists, by the customer's account id.
    if (m_peerProfile) LookUpContacts(m_peerProfile->GetAccount(), 2, kLookupCustomer);
  }
  // Between two agents the customer's tabs make no sense: they are hidden and the agent's own
  // fields filled. The current ticket is shown only for a customer, with tickets on and a ticket
  // id in the record.
  if (m_peerIsAgent) {
    for (const wchar_t* tab : {L"opt_contact", L"opt_ticket", L"opt_companyinfo"}) ShowControl(tab, false);
    FillAgentFields();
    HideContactTabs();
  } else if (TicketsOn() && !m_serviceRecord->ticketId.empty()) {
    ShowCurrentTicket();
  }
  FillProblemTypes();
  if (TicketsOn() && !m_peerIsAgent) ShowControl(L"layout_ticketinfo", true);
  InitSidePages();
}

LRESULT CZTSupportChatDlg::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The extension is told while the window and its controls still exist, before the base class
  // handles the destruction.
  if (!m_peerIsAgent) CZTExtension::GetInstance().OnBeforeCloseWindow(L"chatdlg.xml", this);
  CloseSideDialogs();
  const LRESULT result = CZTChatDlg::OnDestroy(uMsg, wParam, lParam, bHandled);
  // Set after the base call so that its value is overridden and the message goes on to the
  // remaining handlers.
  bHandled = FALSE;
  return result;
}

LRESULT CZTSupportChatDlg::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The halves of lParam are signed. Without the cast to short, a point left of or above the
  // client area, such as x = -1, would be read as 65535.
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  CControlUI* control = m_PaintManager.FindControl(point);
  if (control && std::wstring(control->GetName()) == L"text_company") {
    // A customer id means that the company is bound already, so the click only explains that.
    // Without one the binding window opens. The base class gets the click in both cases.
    if (!m_customerInfo.customerId.empty()) {
      Notice(SupportText(L"text_company", L"公司已经绑定，不能修改，如需修改，请登录后台后修改公司信息"));
    } else {
      BindCustomer(true);
    }
  }
  return CZTChatDlg::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

void CZTSupportChatDlg::OnNotify(TNotifyUI& msg) {
  const std::wstring type = msg.sType;
  const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
  // The panels' events first (tickets, contacts, problem types, sentences, console).
  if (OnPanelNotify(msg)) return;
  if (OnSidePageNotify(msg)) return;
  bool handled = false;
  if (EqualNoCase(type, DUI_MSGTYPE_CLICK)) {
    OnServiceClick(msg, handled);
  } else if (EqualNoCase(type, DUI_MSGTYPE_TIMER) && msg.wParam == kFinishTimer) {
    // Windows timers repeat until killed, so this one is stopped on its first tick. FinishService
    // started it when it disabled the button; if the window is still open by now, the agent can
    // ask for the end again.
    KillTimer(kFinishTimer);
    EnableControl(L"btn_finishservice", true);
  } else if (EqualNoCase(type, DUI_MSGTYPE_TIMER) && msg.wParam == kCloseTimer) {
    KillTimer(kCloseTimer);
    if (m_supportCallback) m_supportCallback->CloseAfterHandOver();
    return;  // the session and this window are being closed
  }
  if (!handled) CZTChatDlg::OnNotify(msg);
}

// Only btn_sendservetype sets handled. Clicks on the other buttons still reach
// CZTChatDlg::OnNotify afterwards, so a name added here may be acted on twice if the base class
// knows it too.
void CZTSupportChatDlg::OnServiceClick(TNotifyUI& msg, bool& handled) {
  const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
  auto is = [&](const wchar_t* control) { return EqualNoCase(name, control); };
  if (is(L"btn_finishservice")) {
    FinishService();
  } else if (is(L"btn_sendservetype")) {
    OnSendServiceTypeClick();
    handled = true;
  } else if (is(L"btn_more") || is(L"btn_more_choose")) {
    OnMoreClick(msg);
  } else if (is(L"btn_pay")) {
    OpenChargeWindow();
    OnServiceStarted(false);
  } else if (is(L"btn_remote")) {
    if (m_supportCallback && !m_supportCallback->StartRemote())
      WriteLog(L"the remote view could not be opened (asked again too soon, or no stream)", kLogTag);
    SetHeadRemote(true);
  } else if (is(L"btn_disremote")) {
    if (m_supportCallback) m_supportCallback->StopRemote();
  } else if (is(L"opt_clientinfo")) {
    ShowSidePanel(kSideInfoWidth, 1);
  } else if (is(L"opt_supportinfo")) {
    ShowSidePanel(kSideInfoWidth, 0);
  } else if (is(L"btn_userinfo")) {
    if (m_supportCallback) m_supportCallback->SendShowUserExtension();
  } else if (is(L"btn_servicerecord")) {
    // Nothing opens yet: the page address needs a login token. OnTokenResult receives it with the
    // same constant as its context and opens the page then. btn_openticket works the same way.
    if (m_supportCallback) m_supportCallback->RequestToken(kTokenServiceRecord);
  } else if (is(L"btn_bind")) {
    BindCustomer(false);
  } else if (is(L"btn_showtime")) {
    if (m_supportCallback && m_peerProfile) m_supportCallback->ShowTimeInfo(m_peerProfile->company_id, 0);
  } else if (is(L"btn_know2")) {
    ShowControl(L"company_info", false);
  } else if (is(L"btn_know1")) {
    ShowControl(L"service_info", false);
  } else if (is(L"btn_switch")) {
    if (m_supportCallback) m_supportCallback->AskSwitchSupport();
    InfoLine(L"ask_switch", L"您已向对方发出转接请求，正在等待对方响应......");
  } else if (is(L"btn_switch_remote_window")) {
    if (m_supportCallback) m_supportCallback->RaiseViewer();
  } else if (is(L"btn_restore") || is(L"btn_restore1")) {
    OnRestoreClick();
  } else if (is(L"btn_openticket")) {
    if (m_supportCallback) m_supportCallback->RequestToken(kTokenTicketPage);
  }
}

// ---- Service buttons --------------------------------------------------------------------------

void CZTSupportChatDlg::OnServiceClosed() {
  // The idle state: only sending a service type is possible. The close buttons of both tab headers
  // are enabled again here, which OnServiceStarted had switched off to keep the chat open while a
  // service runs.
  EnableControl(L"btn_sendservetype", true);
  for (const wchar_t* name : {L"btn_remote", L"btn_disremote", L"btn_transfer", L"btn_choose", L"btn_finishservice"})
    EnableControl(name, false);
  for (const wchar_t* header : {L"hor_label_normal", L"hor_label_ticket"}) {
    if (CControlUI* tab = FindControl(header)) {
      if (CControlUI* close = m_PaintManager.FindSubControlByName(tab, L"closebtn")) close->SetEnabled(true);
    }
  }
  ShowControl(L"btn_switch_remote_window", false);
  EnableCloseButton();
}

void CZTSupportChatDlg::OnServiceStarted(bool remoteAllowed) {
  EnableControl(L"btn_sendservetype", false);
  // true does not enable the button, it only leaves it as it is. Enabling is done by
  // OnRemoteNotifyClosed and OnRemoteEnded.
  if (!remoteAllowed) EnableControl(L"btn_remote", false);
  EnableControl(L"btn_transfer", true);
  EnableControl(L"btn_choose", true);
  WriteLog(L"click startservice enable finishservice", kLogTag);
  EnableControl(L"btn_finishservice", true);
  for (const wchar_t* header : {L"hor_label_normal", L"hor_label_ticket"}) {
    if (CControlUI* tab = FindControl(header)) {
      if (CControlUI* close = m_PaintManager.FindSubControlByName(tab, L"closebtn")) close->SetEnabled(false);
    }
  }
  DisableCloseButton();
  SetHeadRemote(true);
}

void CZTSupportChatDlg::OnRemoteNotifyClosed() {
  // Differs from OnServiceStarted in that it offers btn_remote and leaves the close buttons and
  // the head alone.
  EnableControl(L"btn_sendservetype", false);
  EnableControl(L"btn_remote", true);
  EnableControl(L"btn_transfer", true);
  EnableControl(L"btn_choose", true);
  WriteLog(L"close remotenotify enable finishservice", kLogTag);
  EnableControl(L"btn_finishservice", true);
}

void CZTSupportChatDlg::EnableServiceTypeButton() {
  EnableControl(L"btn_sendservetype", true);
  m_serviceTypeSendable = true;
}

void CZTSupportChatDlg::DisableSwitchButton() { EnableControl(L"btn_switch", false); }

// After the delay OnNotify receives kCloseTimer and calls CloseAfterHandOver, which ends this
// window; a handler must not touch the object after that call.
void CZTSupportChatDlg::StartHandOverCloseTimer() { SetTimer(kCloseTimer, kCloseDelayMs); }

bool CZTSupportChatDlg::IsServiceExpired() {
  const std::wstring& end = m_customerInfo.serviceEndDate;
  // An empty date and the all-zero date both mean that no end is set, so such a service does not
  // expire. Without this test "0000-00-00" would sort before today and count as expired.
  if (end.empty() || end == L"0000-00-00") return false;
  // The end date itself is still covered, as only a later day gives a result above 0. With the end
  // at "2024-04-30", that day gives 0 and false; "2024-05-01" gives 1 and true.
  return CompareNoCase(Today(), end) > 0;
}

void CZTSupportChatDlg::OnSendServiceTypeClick() {
  if (IsServiceExpired()) {
    OnServiceOverdue();
    return;
  }
  SendFreeServiceType();
}

void CZTSupportChatDlg::SelectFreeServiceType() {
  if (!m_serviceTypes) return;
  for (const ZTServiceChargeInfo& type : *m_serviceTypes) {
    // Takes the first entry whose price is exactly zero. It is copied because SendFreeServiceType
    // changes its type field and the shared list is const. When the list has no such entry, a copy
    // from an earlier call stays.
    if (type.price != 0.0f) continue;
    delete m_freeServiceType;
    m_freeServiceType = new ZTServiceChargeInfo(type);
    return;
  }
}

void CZTSupportChatDlg::SendFreeServiceType() {
  if (m_freeServiceType) {
    m_freeServiceType->type = L"1";
    SendServiceType(*m_freeServiceType);
  } else {
    WriteLog(L"no free service type to send", kLogTag);
  }
  // Reached with and without a type to send, so the buttons change to the running state in both
  // cases.
  OnServiceStarted(false);
}

void CZTSupportChatDlg::SendServiceType(ZTServiceChargeInfo& type) {
  if (m_supportCallback) m_supportCallback->RequestService(type);
}

void CZTSupportChatDlg::OnServiceOverdue() {
  // With online payment the agent gets one box whose button leads to CollectPayment through
  // OnMessageBoxResult. Otherwise the tip window offers its own choices, which come back through
  // OnOverdueContinue, OnOverduePayOnline and OnOverdueClose.
  const bool onlinePayment = m_selfProfile && m_selfProfile->m_onlinePayment;
  if (onlinePayment) {
    ShowQuestion(SupportText(L"service_overdue", L"该客户服务已到期！"), kCollectPaymentBox, false, nullptr,
                 SupportText(L"pay_online", L"在线收费"));
    return;
  }
  auto* tip = new CZTOverdueTipDlg(this);
  if (!tip->CreateWithStyle(m_hWnd, L"")) {
    WriteLog(L"the overdue tip could not be made", kLogTag);
    delete tip;
    return;
  }
  tip->CenterWindow();
  tip->ShowWindow(true);
}

// For a password customer, continuing and closing the tip have the same effect: the remote view
// starts. For others continuing sends the free service type, while OnOverdueClose does nothing and
// leaves the service unstarted.
void CZTSupportChatDlg::OnOverdueContinue() {
  if (CameWithPassword() && m_supportCallback) {
    m_supportCallback->StartRemoteAfterOverdueTip();
    return;
  }
  SendFreeServiceType();
}

void CZTSupportChatDlg::OnOverduePayOnline() { CollectPayment(); }

void CZTSupportChatDlg::OnOverdueClose() {
  if (CameWithPassword() && m_supportCallback) m_supportCallback->StartRemoteAfterOverdueTip();
}

void CZTSupportChatDlg::FinishService() {
  // The order of the tests matters: a window set to close on finish does so even during a
  // transfer, while the checks after it refuse to end the service as long as the transfer list has
  // entries.
  if (m_closeOnFinish) {
    Close();
    return;
  }
  // GetInterface returns an untyped pointer, null when the control is no container, so it is
  // tested before the cast.
  if (m_pcTransferList && m_pcTransferList->GetInterface(L"Container") &&
      static_cast<CContainerUI*>(m_pcTransferList->GetInterface(L"Container"))->GetCount() > 0) {
    Notice(SupportText(L"transfer_file", L"正在传文件，请稍后重试"));
    return;
  }
  if (CameWithPassword()) {
    if (m_supportCallback) m_supportCallback->StopRemote();
    // With tickets on, the callback closes the session; without them the window closes itself.
    if (m_selfProfile && m_selfProfile->m_permissions[kTicketFlag] && m_supportCallback) {
      m_supportCallback->CloseSession();
    } else {
      Close();
    }
    return;
  }
  // Disabled so that a second click cannot send another end request while the first is on its way.
  // The timer gives the button back after kFinishWaitMs.
  EnableControl(L"btn_finishservice", false);
  if (m_supportCallback) m_supportCallback->SendEndService();
  SetTimer(kFinishTimer, kFinishWaitMs);
}

void CZTSupportChatDlg::OnRemoteStarted() {
  EnableControl(L"btn_remote", false);
  EnableControl(L"btn_disremote", true);
  // These marks in the service record say what took place in the session. OnRemoteEnded does not
  // clear them, unlike m_remoteRunning, which follows the current state.
  m_serviceRecord->remote = true;
  m_serviceRecord->chatRecord = true;
  m_remoteRunning = true;
  if (m_peerProfile) CZTConfig::GetInstance().GetConnectionStatus(m_peerProfile->GetAccountAnsi(), 3);
  ShowControl(L"btn_switch_remote_window", true);
}

void CZTSupportChatDlg::OnRemoteEnded() {
  EnableControl(L"btn_remote", true);
  EnableControl(L"btn_disremote", false);
  InfoLine(L"disremote", L"远程断开");
  ShowControl(L"btn_switch_remote_window", false);
  SetHeadRemote(false);
  m_remoteRunning = false;
  CZTConfig& config = CZTConfig::GetInstance();
  // In SDK mode without the chat module the window has no use once the remote view has ended.
  // Close comes last, after the controls and flags have been updated.
  if (config.IsSdkMode() && !config.GetRemoteModule(L"chat", false)) Close();
}

void CZTSupportChatDlg::OnMoreClick(TNotifyUI& msg) {
  CControlUI* anchor = FindControl(L"control_more");
  // The sender is used without a null check because OnServiceClick gets here only after matching
  // its name.
  const RECT button = msg.pSender->GetPos();
  const int x = (anchor ? anchor->GetPos().left : button.left) - 5;
  std::vector<ZTMenuItemInfo> items = {{kMenuPay, SupportText(L"menu_pay", L"收费")},
                                       {kMenuSwitch, SupportText(L"menu_switch", L"服务转接")},
                                       {kMenuPlay, SupportText(L"menu_play", L"播放录像")}};
  // Charging needs the customer's data, so the entry stays grey until OnClientInfo has delivered
  // it.
  items[0].enabled = m_clientInfoLoaded;
  // The menu opens slightly left of the anchor and overlaps the button's lower edge: with the
  // anchor's left at 200 and the button's bottom at 80 the client point is (195, 75), which is
  // then turned into screen coordinates. The choice arrives in OnMenuItemClick under kMoreMenu.
  POINT point{x, button.bottom - 5};
  ClientToScreen(m_hWnd, &point);
  auto* menu = new CZTMenuDlg(kMoreMenu, nullptr, this, false, false);
  menu->Popup(m_hWnd, point.x, point.y, 116, items, true);
}

void CZTSupportChatDlg::OnMenuItemClick(int menuId, int itemId) {
  if (menuId != kMoreMenu) {
    CZTChatDlg::OnMenuItemClick(menuId, itemId);
    return;
  }
  if (itemId == kMenuPay) {
    CollectPayment();
  } else if (itemId == kMenuSwitch) {
    if (m_supportCallback) {
      wchar_t handle[32];
      // The window handle travels as decimal text; it is widened to 64 bits so that one format
      // fits both 32-bit and 64-bit builds. A handle of 0x1A2B becomes "6699".
      std::swprintf(handle, 32, L"%llu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_hWnd)));
      m_supportCallback->SwitchToColleague(handle);
    }
  } else if (itemId == kMenuPlay) {
    std::wstring path;
    if (SelectRecordFile(true, m_hWnd, path) && !path.empty() && m_supportCallback)
      m_supportCallback->PlayRecording(path);
  }
}

// ---- Hand-over --------------------------------------------------------------------------------

void CZTSupportChatDlg::OnAskContinueService(const std::wstring&, const std::wstring&, const ZTOperateInfo& record,
                                             const std::wstring&) {
  // A chat in the shared frame draws attention through the frame, while a free window has to show
  // itself first and is then shaken.
  if (CZTConfig::GetInstance().IsMergeChatDlg()) {
    ShakeChat();
  } else {
    ShowWindow(true);
    ShakeWindow(m_hWnd);
  }
  // Kept because the box is answered later, and ReplySwitchSupport has to return the request
  // together with the answer.
  m_switchRequest = record;
  const std::wstring colleague = m_peerProfile ? m_peerProfile->GetDisplayName() : std::wstring();
  ShowQuestion(colleague + SupportText(L"ask_cotinue_service", L" 请求您协助他远程解决问题，是否同意？ "), kHandOverBox,
               true);
}

void CZTSupportChatDlg::OnContinueServiceReply(bool accept, const std::wstring&, const std::wstring& title,
                                               const ZTOperateInfo& record) {
  // Acceptance blocks a further hand-over by disabling btn_switch. A refusal leaves the button as
  // it is and names the colleague from title and the customer from the record.
  if (accept) {
    EnableControl(L"btn_switch", false);
    InfoLine(L"agree_cotinue_service", L"对方已同意您的转接请求");
    return;
  }
  ShowStatusMessage(SupportText(L"not_agree_cotinue_service1", L"客服 ") + title +
                        SupportText(L"not_agree_cotinue_service2", L" 不同意为客户 ") + record.user_title +
                        SupportText(L"not_agree_cotinue_service3", L" 继续服务"),
                    3, true);
}

void CZTSupportChatDlg::OnSwitchSupportOk() { InfoLine(L"switch_support_ok", L"转接成功！"); }

void CZTSupportChatDlg::OnMessageBoxResult(int id, bool ok) {
  switch (id) {
    case kHandOverBox:
      // A refusal is sent as well, since the asking colleague is waiting for an answer. For the
      // other two boxes a "no" simply ends the matter.
      if (m_supportCallback) m_supportCallback->ReplySwitchSupport(ok, m_switchRequest);
      return;
    case kNotBoundBox:
      if (ok) BindCustomer(false);
      return;
    case kCollectPaymentBox:
      if (ok) CollectPayment();
      return;
    default:
      return;
  }
}

// Nothing to release or reset here, because ShowQuestion keeps no pointer to its boxes.
void CZTSupportChatDlg::OnMessageBoxClosed(int, CZTMessageBoxDlg*) {}

// ---- Transferred files ------------------------------------------------------------------------

void CZTSupportChatDlg::AddSessionItem(bool wholeName, const std::wstring& name) {
  // Unless wholeName is set, the last character is cut off: "a.txt|" is stored as "a.txt". The
  // test for an empty name keeps size() - 1 from wrapping round.
  const std::wstring file = wholeName || name.empty() ? name : name.substr(0, name.size() - 1);
  m_serviceRecord->fileTransfer = true;
  m_serviceRecord->chatRecord = true;
  // The value says whether the transfer succeeded and starts as false. emplace does not overwrite,
  // so a file name that is already listed keeps its state.
  m_serviceRecord->files.emplace(file, false);
}

void CZTSupportChatDlg::SetSessionItemState(const std::wstring& name, int result) {
  // The name has to match the stored form, without the character AddSessionItem cuts off. An
  // unknown name is ignored and adds no entry.
  auto it = m_serviceRecord->files.find(name);
  if (it != m_serviceRecord->files.end()) it->second = result != 0;
}

// ---- Hooks ------------------------------------------------------------------------------------

bool CZTSupportChatDlg::CanClose() {
  // The button doubles as the state: whether the window may close is not stored separately but
  // read from closebtn. If the skin has no such control, the answer is no.
  CControlUI* close = FindControl(L"closebtn");
  return close && close->IsEnabled();
}

void CZTSupportChatDlg::SetZoomedLook(bool zoomed) {
  auto* button = FindControlAs<CButtonUI>(L"btn_restore", L"Button");
  if (!button) return;
  const wchar_t* normal = zoomed ? L"restore_min_nor.png" : L"restore_max_nor.png";
  const wchar_t* over = zoomed ? L"restore_min_over.png" : L"restore_max_over.png";
  button->SetNormalImage(normal);
  button->SetHotImage(over);
  button->SetPushedImage(over);
}

void CZTSupportChatDlg::OnRestoreClick() {
  if (IsChatZoomed()) {
    // SendMessage returns after the window has changed its size, so the button's images are
    // switched when the new state is in place.
    SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetZoomedLook(false);
  } else {
    SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SetZoomedLook(true);
  }
}

void CZTSupportChatDlg::PasteToInput() {
  if (!m_pcInput) return;
  m_pcInput->PasteFromClipboard();
  // Posted, not sent, so the focus moves only after the current message has been dealt with.
  PostMessageW(m_hWnd, WM_SETFOCUS, 0, 0);
}

void CZTSupportChatDlg::OnChatActivity() { m_serviceRecord->chatRecord = true; }

double CZTSupportChatDlg::GetSessionStartTime() {
  return m_supportCallback ? m_supportCallback->GetChatStartTime() : 1.0;
}

// ---- Binding ----------------------------------------------------------------------------------

void CZTSupportChatDlg::BindCustomer(bool fromCompanyText) {
  // Checked before either window is made, so every way into binding, from the button, the company
  // text or the payment question, is covered by this one test.
  if (m_selfProfile && m_selfProfile->m_rights.noBindCompany) {
    Notice(SupportText(L"forbid_bind", L"对不起，您没有权限进行该操作！"));
    return;
  }
  if (CrmMode() && m_selfProfile) {
    if (!m_crmBindDlg) {
      m_crmBindDlg = new CZTCrmBindUserDlg(this, m_selfProfile);
      if (!m_crmBindDlg->CreateWithStyle(m_hWnd, L"")) {
        WriteLog(L"the CRM bind window could not be made", kLogTag);
        delete m_crmBindDlg;
        m_crmBindDlg = nullptr;
        return;
      }
    }
    m_crmBindDlg->CenterWindow();
    m_crmBindDlg->ShowWindow(true, true);
    return;
  }
  // An existing window is shown again as it is, so fromCompanyText counts only when the window is
  // first made. A failed creation resets the member, and the next click tries again.
  if (!m_searchCompanyDlg) {
    m_searchCompanyDlg = new CZTSearchCompanyDlg(false, this, fromCompanyText, 0);
    if (!m_searchCompanyDlg->CreateWithStyle(m_hWnd, L"")) {
      WriteLog(L"the company search window could not be made", kLogTag);
      delete m_searchCompanyDlg;
      m_searchCompanyDlg = nullptr;
      return;
    }
  }
  m_searchCompanyDlg->CenterWindow();
  m_searchCompanyDlg->ShowWindow(true, true);
}

void CZTSupportChatDlg::OnSearchCompany(const std::wstring& name) {
  if (m_supportCallback && m_selfProfile) m_supportCallback->SearchCompanyName(m_selfProfile->company_id, name);
}

void CZTSupportChatDlg::OnAddCompany(const std::wstring& name, bool showToAll) {
  if (m_supportCallback && m_selfProfile)
    m_supportCallback->AddUserCompanyName(m_selfProfile->company_id, name, showToAll, 0);
}

void CZTSupportChatDlg::OnSearchCompanyClosed() {
  // The search window is deleted by its own closing callback. Clearing the member makes
  // BindCustomer build a new one next time and tells the destructor that nothing is left to free.
  delete m_searchCompanyDlg;
  m_searchCompanyDlg = nullptr;
}

void CZTSupportChatDlg::OnCompanyChosen(int tag, const std::wstring& name, const std::wstring& customerId,
                                        const std::wstring&) {
  if (m_supportCallback) {
    m_supportCallback->BindingUser(tag, customerId, m_customerInfo.phone);
    m_supportCallback->ShowTimeInfo(customerId, 1);
  }
  // OnBindResult gets no id or name in its reply; it takes both from m_customerInfo and copies
  // them into the peer profile and the controls, so they have to be stored here.
  m_customerInfo.customerId = customerId;
  m_customerInfo.companyName = name;
}

// The CRM course takes several steps. The company is first added under its key with context 1;
// OnAddCompanyResult then checks the returned name against m_addingCompanyName and binds the
// customer to the new id; OnBindResult finally updates the window. The readable name is put into
// m_customerInfo already here.
void CZTSupportChatDlg::OnCompanySelected(const std::wstring& companyKey, const std::wstring& name) {
  m_addingCompanyName = companyKey;
  if (m_supportCallback && m_selfProfile)
    m_supportCallback->AddUserCompanyName(m_selfProfile->company_id, companyKey, true, 1);
  m_customerInfo.companyName = name;
  m_serviceRecord->companyName = name;
  m_serviceRecord->companyCrmId = companyKey;
}

void CZTSupportChatDlg::OnCreateCompany(const std::wstring& name, bool showToAll) {
  // The CRM window waits a second here so that the new company is found by its next search; the
  // request queue keeps the order, so nothing is waited for on the window's thread.
  if (m_supportCallback && m_selfProfile)
    m_supportCallback->AddUserCompanyName(m_selfProfile->company_id, name, showToAll, 0);
}

void CZTSupportChatDlg::OnCrmBindUserDlgClosed() {
  delete m_crmBindDlg;
  m_crmBindDlg = nullptr;
}

void CZTSupportChatDlg::OnCompanyDetailDlgClosed(CZTCompanyDetailDlg* dialog) {
  // The closing dialog may not be the current one, so the member is cleared only when it is the
  // same object. The dialog itself is deleted in either case.
  if (dialog == m_companyDetailDlg) m_companyDetailDlg = nullptr;
  delete dialog;
}

void CZTSupportChatDlg::OnSearchCompanyResult(bool ok, const ZTWebItems& items) {
  // The agent may have closed the search window before the answer came, in which case it is only
  // logged.
  if (m_searchCompanyDlg) {
    m_searchCompanyDlg->OnSearchResult(ok, items);
    return;
  }
  WriteLog(L"company search answered (" + std::wstring(ok ? L"ok" : L"failed") + L", " +
               std::to_wstring(items.size()) + L" items) with no search window to show it",
           kLogTag);
}

void CZTSupportChatDlg::OnAddCompanyResult(bool ok, const ZTWebItems& items, int context) {
  // context tells who asked: 1 is the CRM binding from OnCompanySelected, anything else the search
  // window, which shows the result itself.
  if (context != 1 && m_searchCompanyDlg) {
    m_searchCompanyDlg->OnAddCompanyResult(ok, items);
    return;
  }
  if (context != 1) {
    WriteLog(L"company added (" + std::wstring(ok ? L"ok" : L"failed") + L") with no search window to show it",
             kLogTag);
    return;
  }
  if (!ok || items.size() != 2) return;
  // items[0] is the new company's id, items[1] its name in Base64. When the agent has picked
  // another company in the meantime, the late answer no longer matches and must not bind the
  // customer to the earlier choice.
  if (Base64ToWStr(items[1]) != m_addingCompanyName) {
    WriteLog(L"the added company is not the one the CRM binding asked for: ignored", kLogTag);
    return;
  }
  m_customerInfo.customerId = items[0];
  m_serviceRecord->companyCrmId = m_addingCompanyName;
  if (!m_supportCallback) return;
  m_supportCallback->BindingUser(static_cast<int>(std::time(nullptr)), items[0], L"");
  m_supportCallback->ShowTimeInfo(items[0], 1);
}

void CZTSupportChatDlg::OnBindResult(bool ok, const ZTWebItems& items, int context) {
  if (!ok || items.empty()) {
    Notice(SupportText(L"bind_fail", L"绑定失败！"));
    return;
  }
  if (m_peerProfile) {
    // The profile takes over the company only once the binding has succeeded, from the values
    // stored when it was requested.
    m_peerProfile->company_id = m_customerInfo.customerId;
    m_peerProfile->company_name = m_customerInfo.companyName;
  }
  long long cents = 0;
  // Parsed only as a check: the text itself is stored, and cents is not used further.
  if (money_text::ParseCents(items[0], cents)) {
    m_customerInfo.balance = items[0];
  } else {
    WriteLog(L"the binding's balance \"" + items[0] + L"\" is no amount: the balance is left as it was", kLogTag);
  }
  SetControlText(L"label_title", m_peerProfile ? m_peerProfile->GetDisplayName() : std::wstring());
  SetControlText(L"text_company", m_customerInfo.companyName, true);
  // Comes after the new balance and company name are stored, because OpenChargeWindow passes both
  // to a window it creates.
  if (context == 1) OpenChargeWindow();
  if (CrmMode()) m_serviceRecord->companyCrmId = m_addingCompanyName;
  if (m_contactLookups && m_peerProfile) {
    m_contactLookups->UpdateCustomerCompany(m_peerProfile->GetAccount(), m_customerInfo.companyName);
  }
  if (CrmMode() && m_supportCallback) SaveContactFields();
}

// ---- Charges ----------------------------------------------------------------------------------

void CZTSupportChatDlg::OpenChargeWindow() {
  if (!m_peerProfile) return;
  if (!m_selectServiceTypeDlg) {
    // The list is copied once: a pending charge keeps pointing at its record.
    if (m_chargeTypes.empty() && m_serviceTypes) m_chargeTypes = *m_serviceTypes;
    // Balance, service count and company name are handed over at creation only. A window that is
    // already open is just brought up again, and later deposits reach it through SetServiceCharge.
    m_selectServiceTypeDlg =
        new CZTSelectServiceTypeDlg(false, &m_chargeTypes, m_customerInfo.balance, m_customerInfo.serviceCount,
                                    m_customerInfo.companyName, this);
    if (!m_selectServiceTypeDlg->CreateWithStyle(m_hWnd, L"")) {
      WriteLog(L"the charge window could not be made", kLogTag);
      delete m_selectServiceTypeDlg;
      m_selectServiceTypeDlg = nullptr;
      return;
    }
    m_selectServiceTypeDlg->CenterWindow();
    WriteLog(L"the charge window of " + m_peerProfile->GetAccount() + L" is open", kLogTag);
  }
  m_selectServiceTypeDlg->ShowWindow(true, true);
}

void CZTSupportChatDlg::CloseChargeWindow() {
  if (!m_selectServiceTypeDlg) return;
  // Its final message, when its window still goes now, deletes it through
  // OnSelectServiceTypeDlgFinal.
  CZTSelectServiceTypeDlg* dialog = m_selectServiceTypeDlg;
  if (::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
  if (m_selectServiceTypeDlg == dialog) delete dialog;
  m_selectServiceTypeDlg = nullptr;
}

void CZTSupportChatDlg::OnSelectServiceTypeDlgFinal(CZTSelectServiceTypeDlg* dialog) {
  // The member is cleared before the delete, so CloseChargeWindow, which may be on the call stack,
  // sees that the dialog is already gone.
  if (dialog == m_selectServiceTypeDlg) m_selectServiceTypeDlg = nullptr;
  delete dialog;
}

void CZTSupportChatDlg::RequestDeposit(const std::wstring& amount, const std::wstring& coupon,
                                       const std::wstring& sum) {
  if (m_supportCallback) m_supportCallback->SendPayDeposit(amount, coupon, sum);
}

void CZTSupportChatDlg::OnServiceTypeChosen(ZTServiceChargeInfo* type) {
  if (!type) return;
  // Only the pointer is kept, for OnDeductFeeResult, so the record has to stay in place until that
  // reply arrives.
  m_pendingServiceType = type;
  // Three courses: a paid type with online payment goes straight to the customer, a paid type
  // without it first asks for a deduction from the balance and is sent by OnDeductFeeResult, and a
  // free type is sent at once.
  if (type->price > 0) {
    if (type->onlinePay) {
      type->type = L"0";
      type->deductSuccess = false;
      // -1 stands for no error so far; OnDeductFeeResult uses 0 and 1 for its two kinds of
      // failure. The record is reused between charges, so the results of an earlier one are reset
      // here.
      type->errorType = -1;
      SendServiceType(*type);
      InfoLine(L"send_pay_ok", L"支付请求已发送成功，正在等待对方在线支付");
    } else if (m_supportCallback) {
      m_supportCallback->AskPay({type->name, type->priceText, m_customerInfo.balance});
    }
  } else {
    type->type = L"0";
    SendServiceType(*type);
  }
  OnServiceStarted(false);
}

void CZTSupportChatDlg::CollectPayment() {
  // A charge needs a company. Without one the agent is asked to bind the customer first, and a
  // "yes" leads to BindCustomer. Otherwise the pay status is requested, and OnPayStatusResult
  // opens the charge window.
  if (m_peerProfile && m_peerProfile->company_name.empty()) {
    ShowQuestion(L"", kNotBoundBox, true, L"message_box_deductfee.xml");
    return;
  }
  if (m_supportCallback) m_supportCallback->RequestPayStatus();
}

void CZTSupportChatDlg::OnPayStatusResult(bool ok, const ZTWebItems& items) {
  if (items.empty()) return;
  if (ok) {
    OpenChargeWindow();
    return;
  }
  // "2" says that this service has been paid already. Other refusals get no message, and an empty
  // reply is dropped even when ok is set.
  if (items[0] == L"2") Notice(SupportText(L"pay_status", L"本次服务已支付，不能重复收费"));
}

void CZTSupportChatDlg::OnDeductFeeResult(bool ok, const ZTWebItems& items) {
  if (ok) {
    if (!m_pendingServiceType) {
      WriteLog(L"a fee was deducted with no service type chosen", kLogTag);
      return;
    }
    ZTServiceChargeInfo& type = *m_pendingServiceType;
    long long balance = 0;
    long long price = 0;
    if (!money_text::ParseCents(m_customerInfo.balance, balance) || !money_text::ParseCents(type.priceText, price)) {
      WriteLog(L"balance \"" + m_customerInfo.balance + L"\" or price \"" + type.priceText +
                   L"\" is no amount: the remaining balance is not sent",
               kLogTag);
      // Emptied so that the customer is not sent a remainder left over from an earlier charge with
      // the same record.
      type.remainServiceCharge.clear();
    } else {
      // Calculated in whole cents to avoid rounding errors: a balance of "100.00" and a price of
      // "30.50" give 10000 - 3050 = 6950 cents. m_customerInfo.balance is not changed here.
      type.remainServiceCharge = money_text::FormatCents(balance - price);
    }
    type.type = L"0";
    type.deductSuccess = true;
    SendServiceType(type);
    return;
  }
  if (items.empty()) return;
  int errorType = 1;
  // The failure is recognised by its text, so the reply has to equal the language file's
  // deduct_fail entry. A match counts as a network problem with errorType 0; any other text is
  // shown as it came, with errorType 1.
  if (items[0] == SupportText(L"deduct_fail", L"扣费失败")) {
    InfoLine(L"deduct_fail_tip", L"由于网络原因扣费失败，请重新发送请求");
    errorType = 0;
  } else {
    ShowStatusMessage(items[0], 3, true);
  }
  if (!m_pendingServiceType) return;
  m_pendingServiceType->errorType = errorType;
  m_pendingServiceType->type = L"0";
  m_pendingServiceType->deductSuccess = false;
  // The failed charge is sent too, with deductSuccess off and the error type set, so the
  // customer's side learns of the result.
  SendServiceType(*m_pendingServiceType);
}

void CZTSupportChatDlg::OnServiceChargeResult(bool ok, const ZTWebItems& replyItems) {
  if (!ok || replyItems.size() != 2) return;
  // Copied because the decoding works in place and the reply is const.
  ZTWebItems items = replyItems;
  Base64DecodeList(items);
  // items[0] tells what was used up: "1" an amount of money, "0" a number of services. Both are
  // subtracted from the text on the screen, not from m_customerInfo: "100.00元" less "30.00" leaves
  // 7000 cents, and "5次" less "1" becomes "4次".
  if (items[0] == L"1") {
    long long shown = 0;
    long long charged = 0;
    if (!LeadingCents(ControlText(L"text_servicecharge"), shown) || !money_text::ParseCents(items[1], charged)) {
      WriteLog(L"the balance charge \"" + items[1] + L"\" is no amount: the balance shown stays", kLogTag);
      return;
    }
    const std::wstring format = SupportText(L"service_charge_str", L"");
    const std::wstring amount = money_text::FormatCents(shown - charged);
    SetControlText(L"text_servicecharge", format.empty() ? amount + L"元" : FillFormat(format, amount));
  } else if (items[0] == L"0") {
    const long long left = LeadingCount(ControlText(L"text_servicecount")) - LeadingCount(items[1]);
    const std::wstring format = SupportText(L"service_count_str", L"%d次");
    SetControlText(L"text_servicecount", FillFormat(format, std::to_wstring(left)));
  }
}

void CZTSupportChatDlg::SetRemainServiceCharge(const std::wstring& text) {
  long long cents = 0;
  if (!money_text::ParseCents(text, cents)) {
    WriteLog(L"the remaining balance \"" + text + L"\" from the customer's program is no amount: ignored", kLogTag);
    return;
  }
  m_customerInfo.balance = text;
}

void CZTSupportChatDlg::AddServiceCharge(const std::wstring& sum) {
  long long added = 0;
  long long balance = 0;
  // The limit is tested on the sum as well, so two valid amounts cannot add up to more than the
  // program accepts.
  if (!money_text::ParseCents(sum, added) || !money_text::ParseCents(m_customerInfo.balance, balance) ||
      balance + added > money_text::kMaxCents) {
    WriteLog(L"the deposit \"" + sum + L"\" or the balance \"" + m_customerInfo.balance +
                 L"\" is no amount: the balance stays",
             kLogTag);
    return;
  }
  m_customerInfo.balance = money_text::FormatCents(balance + added);
  // The open window gets the amount added, not the new total.
  if (m_selectServiceTypeDlg) m_selectServiceTypeDlg->SetServiceCharge(sum);
}

// ---- Customer data ----------------------------------------------------------------------------

void CZTSupportChatDlg::SetStartTime(const std::wstring&) {
  // This and OnClientInfo can come in either order. Each sets its own flag and looks at the
  // other's, so whichever comes second enables the button. The free type is picked before that, so
  // it is ready when the button is clicked.
  m_customerInfoLoaded = true;
  SelectFreeServiceType();
  if (m_clientInfoLoaded && !CameWithPassword()) EnableControl(L"btn_sendservetype", true);
  m_serviceTypeSendable = true;
}

void CZTSupportChatDlg::OnClientInfo(const ZTWebItems& items) {
  if (m_peerProfile) CZTExtension::GetInstance().GetUserInfo(m_peerProfile->GetAccount(), this);
  // The extension has been asked by now, even for a short reply. The service count is the fifth
  // item; the Base64 user text is present only when there are exactly six.
  if (items.size() <= 4) return;
  m_clientInfoLoaded = true;
  if (m_customerInfoLoaded && !CameWithPassword()) EnableControl(L"btn_sendservetype", true);
  m_customerInfo.serviceCount = items[4];
  if (items.size() == 6) SetControlText(L"text_userinfo", Base64ToWStr(items[5]));
  if (InstallationVendorId() == L"quillmarsh" && m_supportCallback && m_peerProfile)
    m_supportCallback->RecordUserConcurrent(m_peerProfile->company_id, true);
}

void CZTSupportChatDlg::OnServiceInfoResult(bool ok, const ZTWebItems& replyItems, int kind) {
  if (!ok || replyItems.empty()) return;
  ZTWebItems items = replyItems;
  // Missing fields become empty texts, so the fixed positions below exist: 0 customer id, 1 start
  // date, 2 end date, 3 balance, 4 company name.
  if (items.size() < 5) items.resize(5);
  Base64DecodeList(items);
  m_customerInfo.customerId = items[0];
  m_serviceRecord->companyId = items[0];
  // In CRM mode the company name comes from the CRM binding, so this reply must not overwrite it.
  // Elsewhere an empty name means the customer is not bound, and btn_bind is offered.
  if (!CrmMode()) {
    m_customerInfo.companyName = items[4];
    m_serviceRecord->companyName = items[4];
    if (m_peerProfile && m_peerProfile->company_name.empty()) m_peerProfile->company_name = items[4];
    if (items[4].empty()) {
      SetControlText(L"text_company", SupportText(L"not_bind", L"未建立客户档案"));
      ShowControl(L"btn_bind", true);
    } else {
      SetControlText(L"text_company", items[4], true);
      ShowControl(L"btn_bind", false);
    }
  }
  m_customerInfo.serviceEndDate = items[2];
  long long cents = 0;
  // An empty balance is stored as empty; a text that is neither empty nor an amount leaves the old
  // balance in place.
  if (items[3].empty() || money_text::ParseCents(items[3], cents)) {
    m_customerInfo.balance = items[3];
  } else {
    WriteLog(L"the service charge \"" + items[3] + L"\" is no amount: the balance stays", kLogTag);
  }
  ApplyTitle();
  WriteLog(L"customer " + items[0] + L" of " + items[4] + L": service until " + items[2] + L", balance " +
               m_customerInfo.balance,
           kLogTag);
  SetControlText(L"text_servicedue", items[2]);
  SetControlText(L"text_starttime", items[1]);
  SetControlText(L"text_endtime", items[2]);
  SetControlText(L"text_servicecharge", m_customerInfo.balance + SupportText(L"service_charge", L"元"));
  // Kind 1 refreshes the fields without opening the company panel.
  if (kind != 1) ShowControl(L"company_info", true);
}

void CZTSupportChatDlg::OnProblemTypes(bool ok, const ZTWebItems& items) {
  if (!ok) return;
  WriteLog(L"problem types answered (" + std::to_wstring(items.size()) + L" items)", kLogTag);
  FillProblemTypes();
}

void CZTSupportChatDlg::OnContact(int context, const ZTWebItems& items) {
  if (items.size() < 8) return;
  const bool searchByMobile = context == 1;
  ZTConnectUserInfo& record = *m_serviceRecord;
  // Writes one value to the service record, m_customerInfo and the edit field together, so the
  // three stay equal. When take is false none of them is touched, which protects what is already
  // there.
  auto fill = [&](bool take, std::wstring& summary, std::wstring& own, const wchar_t* edit, const std::wstring& value) {
    if (!take) return;
    summary = value;
    own = value;
    SetControlText(edit, value);
  };
  // A normal reply fills what the service record lacks, except that the email is always replaced.
  // A search by mobile number checks m_customerInfo instead for all but the fixed number. The
  // items used are 0 name, 1 phone, 2 computer, 3 customer id, 6 fixed number and 7 email.
  if (!searchByMobile) {
    fill(record.contactPerson.empty(), record.contactPerson, m_customerInfo.contactName, L"edit_contact", items[0]);
    fill(record.contactPhone.empty(), record.contactPhone, m_customerInfo.phone, L"edit_clientphone", items[1]);
    fill(record.telephone.empty(), record.telephone, m_customerInfo.fixedNumber, L"edit_fixnumber", items[6]);
    fill(true, record.email, m_customerInfo.email, L"edit_email", items[7]);
    fill(record.computerName.empty() && !m_contactGiven, record.computerName, m_customerInfo.computer,
         L"edit_computer", items[2]);
    if (items[3].empty()) return;
    if (m_peerProfile) m_peerProfile->company_id = items[3];
    m_customerInfo.customerId = items[3];
    record.companyId = items[3];
    if (m_supportCallback) {
      m_supportCallback->ShowTimeInfo(items[3], 1);
    }
    return;
  }
  fill(m_customerInfo.contactName.empty(), record.contactPerson, m_customerInfo.contactName, L"edit_contact", items[0]);
  fill(m_customerInfo.phone.empty(), record.contactPhone, m_customerInfo.phone, L"edit_clientphone", items[1]);
  fill(m_customerInfo.email.empty(), record.email, m_customerInfo.email, L"edit_email", items[7]);
  fill(m_customerInfo.computer.empty(), record.computerName, m_customerInfo.computer, L"edit_computer", items[2]);
  fill(record.telephone.empty(), record.telephone, m_customerInfo.fixedNumber, L"edit_fixnumber", items[6]);
  // A number found by search does not replace a customer who is already bound; the id is taken
  // only when none is known.
  if (m_customerInfo.customerId.empty() && !items[3].empty()) {
    m_customerInfo.customerId = items[3];
    if (m_supportCallback) {
      m_supportCallback->ShowTimeInfo(items[3], 1);
    }
  }
}

void CZTSupportChatDlg::EnableContactEdits() { EnableContactEdits(true); }

void CZTSupportChatDlg::SaveContactFields() {
  if (!m_supportCallback) return;
  // Read from the controls rather than from the stored data, so changes the agent has typed but
  // not saved are included.
  m_supportCallback->SaveContact(ControlText(L"edit_contact"), ControlText(L"edit_clientphone"),
                                 ControlText(L"edit_fixnumber"), ControlText(L"edit_email"),
                                 ControlText(L"edit_computer"), false);
}

void CZTSupportChatDlg::SetRemotePhoto(const std::wstring& path) {
  // The picture can arrive when the window does not exist, and then there are no controls to look
  // for.
  if (!IsWindow(m_hWnd)) return;
  if (CControlUI* photo = FindControl(L"remotesupport_photo")) photo->SetBkImage(path.c_str());
}

// ---- Pages ------------------------------------------------------------------------------------

void CZTSupportChatDlg::OnTokenResult(bool ok, int context, const ZTWebItems& items) {
  // The reply has to hold exactly the token, the server and the port. context is the constant
  // given to RequestToken and chooses the page to open.
  if (!ok || items.size() != 3 || !m_selfProfile) return;
  const std::wstring& token = items[0];
  const std::wstring& server = items[1];
  const std::wstring& port = items[2];
  const std::wstring user = UrlEncodeW(m_selfProfile->login_name);
  CZTConfig& config = CZTConfig::GetInstance();
  switch (context) {
    case kTokenCompanyDetail: {
      std::wstring host = server + L":" + port;
      // When the reply names the built-in default host, the API server from the settings takes its
      // place.
      if (server == CZTConfig::kDefaultWebApiHost && port == L"80") host = config.GetApiServer() + L":80";
      const std::wstring address = L"http://" + host + L"/vmt2016/ztapi/showUserInfo_v3_6.php?UserName=" + user +
                                   L"&UserID=" + UrlEncodeW(m_peerProfile ? m_peerProfile->company_id : L"") +
                                   L"&PassPhrase=" + UrlEncodeW(token);
      // One at a time: the page of an earlier reply goes.
      if (m_companyDetailDlg && ::IsWindow(m_companyDetailDlg->GetHWND())) ::DestroyWindow(m_companyDetailDlg->GetHWND());
      // If destroying the window has run OnCompanyDetailDlgClosed, the member is null by now and
      // this does nothing. If the window was gone already, the object is still here and is freed.
      delete m_companyDetailDlg;
      m_companyDetailDlg = new CZTCompanyDetailDlg(address, this);
      if (!m_companyDetailDlg->CreateWithStyle(m_hWnd, SupportText(L"company_detail", L"公司详情").c_str())) {
        WriteLog(L"the company detail window could not be made", kLogTag);
        delete m_companyDetailDlg;
        m_companyDetailDlg = nullptr;
        return;
      }
      m_companyDetailDlg->CenterWindow();
      m_companyDetailDlg->ShowWindow(true, true);
      return;
    }
    case kTokenServiceRecord: {
      const std::wstring address = L"http://" + server + L":" + port +
                                   L"/vmt2016/ztapi/GetServiceRecord.php?UserName=" + user + L"&VendorID=" +
                                   UrlEncodeW(m_selfProfile->company_id) + L"&ClientID=" +
                                   UrlEncodeW(m_peerProfile ? m_peerProfile->GetAccount() : L"") + L"&PassPhrase=" +
                                   UrlEncodeW(token);
      auto* records = new CZTServiceRecordDlg(address);  // deletes itself
      if (!records->CreateWithStyle(m_hWnd, SupportText(L"service_record", L"服务记录").c_str())) {
        WriteLog(L"the service-record window could not be made", kLogTag);
        delete records;
        return;
      }
      records->CenterWindow();
      records->ShowWindow(true, true);
      return;
    }
    case kTokenSmartQuery: {
      // The query page may have been closed while the token was on its way; the reply is then
      // dropped.
      if (!m_smartQueryDlg) return;
      // The reply names the web API's server; the host name setting is the default.
      const std::wstring host = server.empty() ? config.GetApiServer() : server + L":" + port;
      const std::wstring base = L"http://" + host + L"/vmt2016/ztapi/embed/supportIntelligentSearch.php?VendorID=" +
                                UrlEncodeW(m_selfProfile->company_id) + L"&UserName=" + user;
      m_smartQueryDlg->LoadUrl(base + L"&PassPhrase=" + UrlEncodeW(token), base);
      return;
    }
    case kTokenOldTicket:
      if (m_oldTicketDlg) m_oldTicketDlg->OpenTicketPage(UrlEncodeW(token));
      return;
    case kTokenTicketPage: {
      if (m_ticketId.empty()) return;
      // Encoded twice on purpose: Base64 can contain '+', '/' and '=', which have their own
      // meaning in a query, so the result is URL-encoded when it is put into the address.
      const std::wstring path = WStrToBase64(m_ticketViewPath + m_ticketId);
      OpenUrlInBrowser(L"http://" + config.GetWebHost() + L"/vmt2016/ztapi/AutoLogin.php?UserName=" + user +
                       L"&PassPhrase=" + UrlEncodeW(token) + L"&url=" + UrlEncodeW(path));
      return;
    }
    default:
      WriteLog(L"a login token for page " + std::to_wstring(context) + L" that this window does not open", kLogTag);
      return;
  }
}

// ---- Extension --------------------------------------------------------------------------------

void CZTSupportChatDlg::GetValue(const wchar_t* name, wchar_t** buffer, int* length) {
  if (!name || !buffer || !length) return;
  *length = 0;
  // The base class answers first, and the session is asked only for names that it leaves at length
  // 0. The length is cleared beforehand so that an old value of the caller's is not taken for an
  // answer.
  CZTChatDlg::GetValue(name, buffer, length);
  if (*length > 0 || !m_supportCallback) return;
  std::wstring value;
  m_supportCallback->GetSessionValue(name, value);
  if (value.empty()) return;
  // The text is copied with its terminator into memory from new[], which passes to the caller,
  // because value ends with this method. The reported length does not count the terminator. When
  // no value is found, nothing is allocated and the length stays 0.
  auto* copy = new wchar_t[value.size() + 1];
  std::wmemcpy(copy, value.c_str(), value.size() + 1);
  *buffer = copy;
  *length = static_cast<int>(value.size());
}

void CZTSupportChatDlg::CallUserSideFunction(const wchar_t* library, const wchar_t* function,
                                             const wchar_t* parameter) {
  if (!m_supportCallback) return;
  // Callers may pass null for any of the three; it becomes an empty text here, so null is not
  // handed on.
  m_supportCallback->CallExtension(library ? library : L"", function ? function : L"", parameter ? parameter : L"");
}

void CZTSupportChatDlg::ShowCustomAppraise(const wchar_t* address, int width, int height) {
  if (m_supportCallback) m_supportCallback->SendCustomAppraise(address ? address : L"", width, height);
}
