// The panels of the support chat window beside the conversation: the session's ticket, the
// customer's contact fields and problem types, the CRM's contact answers, the remote file
// manager with the debug commands it sends, and the canned sentences.
//
// Texts from the web API and the customer's CRM are put into controls as plain text. A debug
// command is only ever one of the file manager's fixed commands; the input's text is never sent
// as a console command (the customer's program would run it in a shell).
#include <ctime>
#include <cwctype>

#include <json/json.h>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/json_text.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "session/CZTContainer.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/chat/CZTChatRecordUI.h"
#include "ui/chat/CZTSupportChatDlg.h"
#include "ui/shell/ui_helpers.h"
#include "ui/webchat/CZTInputRichEditUI.h"
#include "viewer/ui/CZTNoVNCTransFileDlg.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kLogTag = L"service button";
// A command built by DebugCommand carries NUL characters between its items, so it must travel with
// its length. Read as a C string it would end right after the command name.
constexpr wchar_t kItemSeparator = L'\0';

// The states of the ticket area as TicketLook draws them: ready offers the create button, loading
// shows the wait animation, current shows the number of the ticket the session has.
enum TicketLooks { kReadyLook = 0, kLoadingLook = 1, kCurrentLook = 2 };

// Compares character by character after a length check. OnContactFieldLeft uses it, so an edit
// that changes nothing but upper and lower case counts as no change.
bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

// The console gesture's tick store and counter, shared by every support chat window.
DWORD g_gestureTick = 0;
// Openings counted since g_gestureTick was set. A tick of 0 means that no gesture is under way, so
// OnConsoleDropDown resets both values together.
int g_gestureCount = 0;

}  // namespace

// Without a profile of the signed-in agent this flag and AutoTickets both read as off, so
// BeforeSend asks for no ticket and CreateTicketClick takes the manual path.
bool CZTSupportChatDlg::TicketsOn() const { return m_selfProfile && m_selfProfile->m_permissions[kTicketsOnFlag]; }

bool CZTSupportChatDlg::AutoTickets() const {
  return m_selfProfile && m_selfProfile->m_permissions[kAutoTicketFlag];
}

// ---- Events -----------------------------------------------------------------------------------

bool CZTSupportChatDlg::OnPanelNotify(TNotifyUI& msg) {
  // Returns true for a notification that is finished here and false for one the caller should
  // still treat as unhandled. Losing or gaining focus returns false even when this method acted on
  // it, so the usual focus handling still follows.
  const std::wstring type = msg.sType;
  const std::wstring name = msg.pSender ? std::wstring(msg.pSender->GetName()) : std::wstring();
  auto is = [&](const wchar_t* control) { return EqualNoCase(name, control); };
  if (EqualNoCase(type, DUI_MSGTYPE_CLICK)) {
    if (is(L"btn_createticket")) {
      CreateTicketClick();
    } else if (is(L"opt_chat") || is(L"opt_ticket") || is(L"opt_contact") || is(L"opt_companyinfo") ||
               is(L"btn_devtool")) {
      ShowContactTab(name);
    } else if (is(L"btn_companyurl")) {
      if (!m_customerInfo.companyUrl.empty()) OpenUrlInBrowser(m_customerInfo.companyUrl);
    } else if (is(L"btn_crmurl")) {
      if (!m_customerInfo.crmUrl.empty()) OpenUrlInBrowser(m_customerInfo.crmUrl);
    } else if (is(L"btn_serviceinfo")) {
      ShowControl(L"service_info", true);
      ResetProblemTypes();
    } else if (is(L"btn_setence")) {
      // The sender cannot be null here: a null sender gives an empty name, which equals no control
      // name. The menu opens 5 pixels left of the button and 5 above its lower edge, so a button
      // with left 100 and bottom 200 gives (95, 195), still to be turned from client into screen
      // coordinates.
      const RECT button = msg.pSender->GetPos();
      POINT point{button.left - 5, button.bottom - 5};
      ClientToScreen(m_hWnd, &point);
      CZTChatUsuallyInput& sentences = CZTChatUsuallyInput::Instance();
      // The sentence menu is one shared instance that outlives this window. It is told its owner
      // at each opening, and CloseSideDialogs takes the owner back before the window goes.
      sentences.SetOwner(this);
      sentences.ShowMenu(m_hWnd, point, false);
    } else if (is(L"btn_settings")) {
      CZTChatUsuallyInput::Instance().OpenEditor(m_hWnd, false);
    } else if (is(L"btn_send_cmd")) {
      SendConsoleCommand();
    } else {
      return false;
    }
    return true;
  }
  if (EqualNoCase(type, DUI_MSGTYPE_KILLFOCUS)) {
    if (is(L"edit_clientphone") || is(L"edit_contact") || is(L"edit_fixnumber") || is(L"edit_email") ||
        is(L"edit_computer")) {
      OnContactFieldLeft(name);
    }
    return false;
  }
  if (EqualNoCase(type, DUI_MSGTYPE_SETFOCUS)) {
    if ((is(L"edit_contact") || is(L"edit_clientphone")) && msg.pSender) {
      if (CEditUI* edit = static_cast<CEditUI*>(msg.pSender->GetInterface(L"Edit"))) edit->SetSelAll();
    }
    return false;
  }
  if (EqualNoCase(type, DUI_MSGTYPE_ITEMSELECT)) {
    if (is(L"combo_problemtype") || is(L"combo_problemtype2")) {
      // For this notification wParam is the index of the entry now selected; entry 0 is the prompt
      // that the fill methods put first.
      OnProblemTypeChosen(name, static_cast<int>(msg.wParam));
      return true;
    }
    return false;
  }
  if (EqualNoCase(type, DUI_MSGTYPE_DROPDOWN) && is(L"combo_problemtype2")) {
    OnConsoleDropDown();
    return false;
  }
  return false;
}

// ---- Tickets ----------------------------------------------------------------------------------

void CZTSupportChatDlg::TicketLook(int look, const std::wstring& ticketId) {
  // Showing and enabling are separate: this method makes the create button visible but does not
  // enable it. CreateTicketClick disables the button, so a path that returns to the ready look
  // must also call EnableControl, as OnTicketCreated does on failure.
  const bool ready = look == kReadyLook;
  const bool loading = look == kLoadingLook;
  ShowControl(L"btn_createticket", ready);
  ShowControl(L"png_createticket", ready);
  ShowControl(L"gif_loadticket", loading);
  ShowControl(L"label_loadingticket", loading);
  if (look == kCurrentLook) {
    SetControlText(L"btn_openticket", SupportText(L"CurTicket", L"当前工单: #") + ticketId);
    ShowControl(L"btn_openticket", true);
  }
}

// Puts the number before the peer's name, as in "#812 Li". A hosted chat has its title set through
// SetChatTitle; a chat in a window of its own changes that window's caption.
void CZTSupportChatDlg::TicketTitle(const std::wstring& ticketId) {
  const std::wstring title = L"#" + ticketId + L" " + (m_peerProfile ? m_peerProfile->GetDisplayName() : L"");
  if (IsHosted()) {
    SetChatTitle(title);
  } else {
    SetWindowTextW(m_hWnd, title.c_str());
  }
}

// With automatic tickets the request goes out at once. Otherwise the session must already have a
// chat id, because the customer's recent tickets are asked for first; the answer comes to
// OnOldTicketsResult, which decides between a new ticket and the choice window. The button stays
// disabled meanwhile, so a second click cannot start another query.
void CZTSupportChatDlg::CreateTicketClick() {
  if (AutoTickets()) {
    TicketLook(kLoadingLook);
    if (m_supportCallback) m_supportCallback->TicketCreate();
    return;
  }
  const std::wstring sessionId = m_peerProfile ? m_peerProfile->chat_id : std::wstring();
  if (sessionId.empty()) {
    Notice(SupportText(L"session_null", L"当前会话还没有创建成功，请稍后再试"));
    return;
  }
  EnableControl(L"btn_createticket", false);
  if (m_supportCallback) m_supportCallback->GetTicketRecent(sessionId, m_peerProfile->GetAccount());
}

void CZTSupportChatDlg::OnOldTicketsResult(bool ok, const ZTWebItems& items) {
  if (!ok) {
    EnableControl(L"btn_createticket", true);
    Notice(SupportText(L"get_oldticket_fail", L"获取历史工单失败，请稍后再试"));
    return;
  }
  // No earlier tickets means there is nothing to choose from, so a new one is requested straight
  // away.
  if (items.empty() || items[0].empty()) {
    if (m_supportCallback) {
      TicketLook(kLoadingLook);
      m_supportCallback->TicketCreate();
    }
    return;
  }
  // A choice window that is already open is kept. Replacing the pointer would lose the first
  // window, which is deleted through this member.
  if (m_oldTicketDlg) return;
  m_oldTicketDlg = new CZTOldTicketDlg(m_selfProfile, items[0], this);
  if (!m_oldTicketDlg->CreateWithStyle(m_hWnd, L"")) {
    WriteLog(L"the old-ticket window could not be made", kLogTag);
    delete m_oldTicketDlg;
    m_oldTicketDlg = nullptr;
    EnableControl(L"btn_createticket", true);
    return;
  }
  m_oldTicketDlg->CenterWindow();
  m_oldTicketDlg->ShowWindow(true);
}

// The answer to TicketCreate. On failure the first item, if it has text, is shown as the reason,
// and the create button is both shown and enabled again. On success the first item is the new
// ticket's id, which goes to the title, the panel and the service record.
void CZTSupportChatDlg::OnTicketCreated(bool ok, const ZTWebItems& items) {
  if (!ok) {
    TicketLook(kReadyLook);
    EnableControl(L"btn_createticket", true);
    Notice(!items.empty() && !items[0].empty() ? items[0] : SupportText(L"createticketfail", L"创建工单失败"));
    return;
  }
  if (items.empty() || items[0].empty()) {
    WriteLog(L"Connect to Remote [" + (m_peerProfile ? m_peerProfile->GetAccount() : std::wstring()) +
                 L"] Create Ticket UI is NULL",
             kLogTag);
    return;
  }
  m_ticketId = items[0];
  TicketTitle(m_ticketId);
  ShowControl(L"gif_loadticket", false);
  ShowControl(L"label_loadingticket", false);
  TicketLook(kCurrentLook, m_ticketId);
  m_ticketCreated = true;
  m_serviceRecord->ticketId = m_ticketId;
  // The last argument tells the two origins apart: "0" for a ticket just created, "1" in
  // OnRelateTicket for an existing one the agent picked.
  if (m_supportCallback && m_peerProfile) m_supportCallback->TicketReplyOnStart(m_peerProfile->chat_id, m_ticketId, L"0");
}

// On success the id is read from the service record, where OnRelateTicket stored it before the
// answer came. On failure both copies of the id are cleared, so the summary does not carry a
// ticket the session was not joined to.
void CZTSupportChatDlg::OnRelateTicketResult(bool ok, const ZTWebItems& items) {
  if (ok) {
    TicketTitle(m_serviceRecord->ticketId);
    TicketLook(kCurrentLook, m_serviceRecord->ticketId);
    return;
  }
  EnableControl(L"btn_createticket", true);
  m_ticketId.clear();
  m_serviceRecord->ticketId.clear();
  Notice(items.empty() ? SupportText(L"relation_ticket_fail", L"关联工单失败，请检查工单ID是否正确")
                       : L"关联工单失败，" + items[0]);
}

// Takes up a ticket whose id the service record already holds. Setting m_ticketCreated keeps
// BeforeSend from asking for another one when the agent writes.
void CZTSupportChatDlg::ShowCurrentTicket() {
  const std::wstring id = m_serviceRecord->ticketId;
  TicketTitle(id);
  TicketLook(kCurrentLook, id);
  m_ticketId = id;
  m_ticketCreated = true;
}

// Requests the automatic ticket when the agent sends something while the session has none. Chats
// with another agent and peers with an F-prefixed account are left out, as is any session whose
// ticket is already marked as created.
void CZTSupportChatDlg::BeforeSend() {
  if (!TicketsOn() || !AutoTickets() || m_ticketCreated || m_peerIsAgent) return;
  if (m_peerProfile && m_peerProfile->IsFPrefixedAccount()) return;
  if (m_supportCallback) m_supportCallback->TicketCreate();
  TicketLook(kLoadingLook);
}

// The member is cleared before the delete, so code reached from the dialog's destructor finds no
// dialog instead of a half-destroyed one. The create button comes back here because
// CreateTicketClick had disabled it.
void CZTSupportChatDlg::OnOldTicketDlgClosed() {
  EnableControl(L"btn_createticket", true);
  CZTOldTicketDlg* dialog = m_oldTicketDlg;
  m_oldTicketDlg = nullptr;
  delete dialog;
}

void CZTSupportChatDlg::OnViewTicket() {
  if (m_supportCallback) m_supportCallback->RequestToken(kTokenOldTicket);
}

// Stores the id ahead of the answer, since OnRelateTicketResult is given no id on success and
// reads it from the service record.
void CZTSupportChatDlg::OnRelateTicket(const std::wstring& ticketId) {
  m_ticketCreated = true;
  m_ticketId = ticketId;
  m_serviceRecord->ticketId = ticketId;
  if (m_supportCallback && m_peerProfile) m_supportCallback->TicketReplyOnStart(m_peerProfile->chat_id, ticketId, L"1");
}

void CZTSupportChatDlg::OnCreateNewTicket() {
  TicketLook(kLoadingLook);
  if (m_supportCallback) m_supportCallback->TicketCreate();
}

// ---- Contact and company ----------------------------------------------------------------------

void CZTSupportChatDlg::EnableContactEdits(bool enabled) {
  for (const wchar_t* name : {L"edit_clientphone", L"edit_contact", L"edit_fixnumber", L"edit_computer"})
    EnableControl(name, enabled);
}

// Despite its name it sends the values of m_customerInfo, not those of the service record. A
// caller must therefore have updated m_customerInfo first, as OnCrmContactResult does.
void CZTSupportChatDlg::SaveContactFromRecord() {
  if (!m_supportCallback) return;
  const ZTSupportCustomerInfo& c = m_customerInfo;
  m_supportCallback->SaveContact(c.contactName, c.phone, c.fixedNumber, c.email, c.computer, false);
}

// Saves when an edited field loses focus, by two paths. The phone is compared exactly and saved
// with the last argument true. The other fields are compared together without regard to case and
// saved with false, so changing "li" to "Li" sends nothing, while changing the computer name sends
// all five values.
void CZTSupportChatDlg::OnContactFieldLeft(const std::wstring& name) {
  ZTSupportCustomerInfo& c = m_customerInfo;
  ZTConnectUserInfo& record = *m_serviceRecord;
  if (EqualNoCase(name, L"edit_clientphone")) {
    const std::wstring phone = ControlText(L"edit_clientphone");
    if (phone == c.phone) return;
    if (!phone.empty() || c.phone.empty()) {
      c.phone = phone;
      record.contactPhone = phone;
      if (m_supportCallback) {
        m_supportCallback->SaveContact(c.contactName, c.phone, c.fixedNumber, c.email, c.computer, true);
        EnableContactEdits(false);
      }
    } else {
      // The agent emptied a phone that was known. The empty value is saved, but the service record
      // keeps its former phone and the fields stay enabled.
      c.phone.clear();
      if (m_supportCallback) m_supportCallback->SaveContact(c.contactName, c.phone, c.fixedNumber, c.email, c.computer, true);
    }
    return;
  }
  const std::wstring contact = ControlText(L"edit_contact");
  const std::wstring phone = ControlText(L"edit_clientphone");
  const std::wstring fixed = ControlText(L"edit_fixnumber");
  const std::wstring email = ControlText(L"edit_email");
  const std::wstring computer = ControlText(L"edit_computer");
  if (SameNoCase(contact, c.contactName) && SameNoCase(email, c.email) && SameNoCase(computer, c.computer) &&
      SameNoCase(fixed, c.fixedNumber)) {
    return;
  }
  // The phone is not part of the comparison above, yet it is taken along here, so that the
  // customer info, the service record and the save all hold the same five values.
  c.contactName = record.contactPerson = contact;
  c.phone = record.contactPhone = phone;
  c.fixedNumber = record.telephone = fixed;
  c.email = record.email = email;
  c.computer = record.computerName = computer;
  if (!m_supportCallback) return;
  m_supportCallback->SaveContact(contact, phone, fixed, email, computer, false);
  EnableContactEdits(false);
}

void CZTSupportChatDlg::ShowContactTab(const std::wstring& name) {
  if (EqualNoCase(name, L"opt_chat")) {
    if (CTabLayoutUI* tab = FindControlAs<CTabLayoutUI>(L"switch_ticket", L"TabLayout")) tab->SelectItem(0);
  }
  static const std::pair<const wchar_t*, const wchar_t*> kTabs[] = {{L"opt_chat", L"btn_chat"},
                                                                     {L"opt_ticket", L"btn_ticket"},
                                                                     {L"opt_contact", L"btn_contact"},
                                                                     {L"opt_companyinfo", L"btn_companyinfo"}};
  // A name outside the table, such as btn_devtool, leaves the markers as they are. Without this
  // check the loop below would hide all four, because none would match.
  bool known = false;
  for (const auto& tab : kTabs) known = known || EqualNoCase(name, tab.first);
  if (!known) return;
  for (const auto& tab : kTabs) ShowControl(tab.second, EqualNoCase(name, tab.first));
}

void CZTSupportChatDlg::FillAgentFields() {
  if (!m_peerProfile) return;
  SetControlText(L"edit_worknum", m_peerProfile->work_num);
  SetControlText(L"edit_account", m_peerProfile->login_name);
  SetControlText(L"edit_name", m_peerProfile->real_name);
  SetControlText(L"edit_phone", m_peerProfile->phone);
  ShowControl(L"page_colleague", true);
}

// The tabs are disabled, not hidden.
void CZTSupportChatDlg::HideContactTabs() {
  for (const wchar_t* tab : {L"opt_contact", L"opt_ticket", L"opt_companyinfo"}) EnableControl(tab, false);
}

// Fills the form from the service record. An empty contact, phone or computer leaves the field's
// text alone, but the problem description is written even when empty, provided the skin has that
// field.
void CZTSupportChatDlg::ShowSummaryContact() {
  if (CrmMode()) return;
  const ZTConnectUserInfo& record = *m_serviceRecord;
  if (!record.contactPerson.empty()) SetControlText(L"edit_contact", record.contactPerson);
  if (!record.contactPhone.empty()) SetControlText(L"edit_clientphone", record.contactPhone);
  if (!record.computerName.empty()) SetControlText(L"edit_computer", record.computerName);
  if (FindControl(L"edit_content")) SetControlText(L"edit_content", record.problemDesc);
}

namespace {

// Adding the entry to a combo hands it over: DuiLib's container deletes its items in RemoveAll, so
// the caller must not delete it. The tag carries the problem type's id, with 0 for a prompt.
CListLabelElementUI* ComboEntry(const std::wstring& text, UINT_PTR tag) {
  auto* entry = new CListLabelElementUI;
  entry->SetText(text.c_str());
  entry->SetToolTip(text.c_str());
  entry->SetTag(tag);
  return entry;
}

// Turns a problem type id into an entry tag, which CopyFormToSummary writes back as text: "42"
// becomes 42 and later "42" again. Text that is no number from 0 to 0x7FFFFFFF gives 0, the same
// tag the prompts have.
UINT_PTR IdTag(const std::wstring& id) {
  long long value = 0;
  if (!ZTKeyValueMessage::ParseNumber(id, 0, 0x7FFFFFFF, value)) return 0;
  return static_cast<UINT_PTR>(value);
}

}  // namespace

// Builds the three levels from the profile's flat list, where a parentId of "0" marks a
// first-level type. All three combos must exist or nothing is touched. The second and third level
// get just their prompts here; their entries come from FillChildTypes once a parent is chosen.
void CZTSupportChatDlg::FillProblemTypes() {
  auto* first = FindControlAs<CComboUI>(L"combo_problemtype", L"Combo");
  auto* second = FindControlAs<CComboUI>(L"combo_problemtype2", L"Combo");
  auto* third = FindControlAs<CComboUI>(L"combo_problemtype3", L"Combo");
  if (!first || !second || !third) return;
  ShowControl(L"service_info", true);
  third->SetVisible(true);
  first->RemoveAll();
  second->RemoveAll();
  third->RemoveAll();
  first->Add(ComboEntry(SupportText(L"choose_type", L"请选择问题类型"), 0));
  second->Add(ComboEntry(SupportText(L"choose_second_type", L"请选择二级分类"), 0));
  third->Add(ComboEntry(SupportText(L"choose_third_type", L"请选择三级分类"), 0));
  third->SelectItem(0, false, false);
  bool selected = false;
  int firstLevel = 0;
  if (m_selfProfile) {
    for (const CZTClient::ProblemType& type : m_selfProfile->m_problemTypes) {
      if (type.parentId != L"0") continue;
      first->Add(ComboEntry(type.name, IdTag(type.id)));
      ++firstLevel;
      // Preselects the type the service record already names. The check for an empty id keeps a
      // record without a type from matching a list entry without an id, and the flag lets the
      // first match win.
      if (!selected && !type.id.empty() && type.id == m_serviceRecord->ptId) {
        selected = true;
        first->SelectItem(first->GetCount() - 1);
      }
    }
  }
  if (!selected) {
    // With nothing preselected, all three show their prompts and the lower two are locked until
    // the level above them has a choice.
    second->SelectItem(0, false, false);
    second->SetEnabled(false);
    third->SetEnabled(false);
    first->SelectItem(0, false, false);
  }
  ShowControl(L"service_info", false);
  if (firstLevel > 0)
    WriteLog(L"problem types of the support chat window: " + std::to_wstring(firstLevel) + L" first-level entries",
             kLogTag);
}

void CZTSupportChatDlg::ResetProblemTypes() {
  auto* first = FindControlAs<CComboUI>(L"combo_problemtype", L"Combo");
  // A selection of 0 or more, the prompt included, is left alone, so opening the panel again does
  // not discard what the agent chose.
  if (!first || first->GetCurSel() >= 0) return;
  for (const wchar_t* name : {L"combo_problemtype", L"combo_problemtype2", L"combo_problemtype3"}) {
    if (auto* combo = FindControlAs<CComboUI>(name, L"Combo")) combo->SelectItem(0, false, false);
  }
}

// Fills one combo with the children of a type found by its name, since the chosen entry is passed
// on as text; of several types with the same name the first with an id is taken. A prompt's text
// normally names no type, and then the combo keeps its state and entries.
void CZTSupportChatDlg::FillChildTypes(const wchar_t* comboName, const std::wstring& parentName,
                                       const std::wstring& prompt) {
  auto* combo = FindControlAs<CComboUI>(comboName, L"Combo");
  if (!combo || !m_selfProfile) return;
  const CZTClient::ProblemType* parent = nullptr;
  for (const CZTClient::ProblemType& type : m_selfProfile->m_problemTypes) {
    if (type.name == parentName && !type.id.empty()) {
      parent = &type;
      break;
    }
  }
  if (!parent) return;
  combo->SetEnabled(true);
  combo->RemoveAll();
  combo->Add(ComboEntry(prompt, 0));
  for (const CZTClient::ProblemType& type : m_selfProfile->m_problemTypes) {
    if (type.parentId == parent->id) combo->Add(ComboEntry(type.name, IdTag(type.id)));
  }
  combo->SelectItem(0, false, false);
}

// Choosing on the first level fills the second, and choosing on the second fills the third. The
// third level is filled just when the skin has that combo and it is visible at this moment.
void CZTSupportChatDlg::OnProblemTypeChosen(const std::wstring& comboName, int index) {
  if (index < 0) return;
  auto* combo = FindControlAs<CComboUI>(comboName.c_str(), L"Combo");
  CControlUI* entry = combo ? combo->GetItemAt(index) : nullptr;
  if (!entry) return;
  const std::wstring name = entry->GetText();
  if (EqualNoCase(comboName, L"combo_problemtype")) {
    if (index > 0) EnableControl(L"combo_problemtype2", true);
    FillChildTypes(L"combo_problemtype2", name, SupportText(L"choose_second_type", L"请选择二级分类"));
    return;
  }
  CControlUI* third = FindControl(L"combo_problemtype3");
  if (!third || !third->IsVisible()) return;
  FillChildTypes(L"combo_problemtype3", name,
                 CZTLanguage::GetInstance().GetText(L"SaveUserInfoDlg", L"choose_third_type", L"请选择三级分类"));
}

// Copies the form into the service record. It reads the controls directly, so it has to run while
// they still exist; OnFinalMessage calls it before the base class takes over.
void CZTSupportChatDlg::CopyFormToSummary() {
  ZTConnectUserInfo& record = *m_serviceRecord;
  // An empty field does not erase what the record holds: the session may know more than the
  // form was ever given (a field left empty, or one the skin lacks).
  auto take = [&](const wchar_t* name, std::wstring& field) {
    const std::wstring text = ControlText(name);
    if (!text.empty()) field = text;
  };
  take(L"edit_computer", record.computerName);
  take(L"edit_contact", record.contactPerson);
  take(L"edit_clientphone", record.contactPhone);
  take(L"edit_fixnumber", record.telephone);
  take(L"edit_content", record.problemDesc);
  auto* first = FindControlAs<CComboUI>(L"combo_problemtype", L"Combo");
  if (!first || first->GetCount() == 0) return;
  const std::pair<const wchar_t*, std::pair<std::wstring*, std::wstring*>> levels[] = {
      {L"combo_problemtype", {&record.ptId, &record.ptName}},
      {L"combo_problemtype2", {&record.ptChildId, &record.ptChildName}},
      {L"combo_problemtype3", {&record.ptThird, &record.ptThirdName}}};
  for (const auto& [name, fields] : levels) {
    auto* combo = FindControlAs<CComboUI>(name, L"Combo");
    if (!combo || combo->GetCount() == 0) continue;
    // Entry 0 is the prompt and means that no type is wanted, so id and name are cleared. A
    // negative index means nothing was ever selected, and the record keeps its values. From 1 on,
    // the entry's tag gives the id and its text the name.
    const int index = combo->GetCurSel();
    if (index == 0) {
      fields.first->clear();
      fields.second->clear();
    } else if (index > 0) {
      CControlUI* entry = combo->GetItemAt(index);
      *fields.first = std::to_wstring(entry->GetTag());
      *fields.second = entry->GetText();
    }
  }
}

// Takes the CRM's answer to a contact search by phone. The answer is an object with one member per
// company, whose "contactor" array lists its contacts. With phone 555, a member "17" holding a
// contact with cmobile "555" and cid "9" sets userCrmId to "9" and, if the customer has no company
// yet, companyCrmId to "17".
void CZTSupportChatDlg::OnCrmContactResult(bool ok, const std::string& text) {
  if (!ok || text.empty()) {
    // The search gave nothing, but the customer's CRM company is known, so the contact is bound to
    // that company with the name and computer now in the form.
    if (!m_serviceRecord->companyCrmId.empty() && m_supportCallback) {
      m_supportCallback->BindCrmContact(m_serviceRecord->companyCrmId, ControlText(L"edit_contact"),
                                        m_customerInfo.phone, ControlText(L"edit_computer"));
    }
    return;
  }
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
    WriteLog(L"the CRM's contact answer of " + std::to_wstring(text.size()) + L" bytes is no JSON object: ignored",
             kLogTag);
    return;
  }
  const std::string phone = WideToUtf8(m_customerInfo.phone);
  for (const std::string& key : root.getMemberNames()) {
    const Json::Value& company = root[key];
    // The type is checked before each look inside, because jsoncpp treats a member access on a
    // value of the wrong kind as an error. A company without a contact list is passed over and the
    // others are still read.
    if (!company.isObject() || !company["contactor"].isArray()) continue;
    const Json::Value* found = nullptr;
    for (const Json::Value& contact : company["contactor"]) {
      if (contact.isObject() && contact["cmobile"].isString() && contact["cmobile"].asString() == phone) {
        found = &contact;
        break;
      }
    }
    if (!found) continue;
    // A value that is not a JSON string, a number included, counts as empty text.
    auto textOf = [](const Json::Value& v) { return v.isString() ? Utf8ToWide(v.asString()) : std::wstring(); };
    m_serviceRecord->userCrmId = textOf((*found)["cid"]);
    // The CRM fills gaps only: a contact name or computer that is already known is kept.
    if (m_customerInfo.contactName.empty()) {
      m_customerInfo.contactName = m_serviceRecord->contactPerson = textOf((*found)["crealname"]);
      SetControlText(L"edit_contact", m_customerInfo.contactName);
    }
    if (m_customerInfo.computer.empty()) {
      m_customerInfo.computer = m_serviceRecord->computerName = textOf((*found)["cremark"]);
      SetControlText(L"edit_computer", m_customerInfo.computer);
    }
    const std::wstring companyKey = Utf8ToWide(key);
    // Without a known company the CRM's key is stored for now and looked up in the contact lists.
    // That answer arrives through OnCompanyFound and supplies the customerId.
    if (m_customerInfo.customerId.empty()) {
      m_addingCompanyName = companyKey;
      m_serviceRecord->companyCrmId = companyKey;
      const Json::Value& info = company["company"];
      const std::wstring name = info.isObject() ? textOf(info["companyname"]) : std::wstring();
      m_customerInfo.companyName = m_serviceRecord->companyName = name;
      // The company in the contact lists: its answer binds the customer (OnCompanyFound).
      LookUpContacts(companyKey, 1, kLookupBindCompany);
    } else if (m_serviceRecord->companyCrmId != companyKey && m_supportCallback) {
      m_supportCallback->BindingUser(static_cast<int>(std::time(nullptr)), m_serviceRecord->companyId, L"");
    }
    SaveContactFromRecord();
  }
}

// ---- Look-ups in the contact lists -------------------------------------------------------------

void CZTSupportChatDlg::LookUpContacts(const std::wstring& text, int kind, int tag) {
  if (!m_contactLookups || text.empty()) return;
  m_contactLookups->LookupCompanies(this, {text}, kind, tag);
}

void CZTSupportChatDlg::OnCompanyFound(CZTGroup* company, int tag) {
  if (!company) return;
  if (tag == kLookupBindCompany) {
    OnBindCompanyFound(*company);
  } else if (tag == kLookupCustomer) {
    OnCustomerFound(*company);
  }
}

// Binds the customer to the company the CRM search led to. Once customerId is set here, a later
// CRM answer no longer starts the company look-up.
void CZTSupportChatDlg::OnBindCompanyFound(CZTGroup& company) {
  if (company.groupId.empty()) return;
  if (m_supportCallback) {
    const int now = static_cast<int>(std::time(nullptr));
    m_supportCallback->BindingUser(now, company.groupId, L"");
    m_supportCallback->ShowTimeInfo(company.groupId, now);
  }
  m_serviceRecord->companyCrmId = company.customCompanyId;
  m_serviceRecord->companyName = company.groupName;
  m_customerInfo.customerId = company.groupId;
  m_customerInfo.companyName = company.groupName;
  WriteLog(L"the contact lists name company " + company.groupId + L" for the customer: bound to it", kLogTag);
}

// Completes the session from the contact lists when they know the peer's account: title, chat
// record names, company line, service record and form are all set from the one entry found. An
// account missing from the company leaves everything as it was.
void CZTSupportChatDlg::OnCustomerFound(CZTGroup& company) {
  if (!m_peerProfile) return;
  const std::wstring account = m_peerProfile->GetAccount();
  ZTCustomerInfo* customer = company.FindCustomerByUniqueId(account);
  if (!customer) return;
  const auto computerEntry = customer->uniqueIds.find(account);
  if (computerEntry == customer->uniqueIds.end()) return;
  // uniqueIds maps an account to its computer's name. This is a reference into the customer's map,
  // so that map must not change before the method ends.
  const std::wstring& computer = computerEntry->second;
  // A company or contact given for this chat beforehand takes precedence over the lists, and the
  // title then stays as it is.
  if (!m_companyGiven && !m_contactGiven) {
    m_peerProfile->SetCompanyAndContact(company.groupName, computer);
    ApplyTitle();
  }
  if (m_pcRecord && m_selfProfile) {
    m_pcRecord->SetSource(m_recordStore, m_selfProfile->GetAccount(), account, m_selfProfile->GetDisplayName(),
                          m_peerProfile->GetDisplayName());
  }
  // A company without a name is shown as a customer with no file yet, and the bind button is
  // offered.
  if (company.groupName.empty()) {
    SetControlText(L"text_company", SupportText(L"not_bind", L"未建立客户档案"));
    ShowControl(L"btn_bind", true);
  } else {
    SetControlText(L"text_company", company.groupName, true);
    ShowControl(L"btn_bind", false);
  }
  if (m_supportCallback) {
    m_supportCallback->OnCustomerSessionStarted();
    m_supportCallback->ShowTimeInfo(company.groupId, 1);
  }
  m_peerProfile->company_id = company.groupId;
  m_customerInfo.customerId = company.groupId;
  m_customerInfo.companyName = company.groupName;
  ZTConnectUserInfo& record = *m_serviceRecord;
  record.companyId = company.groupId;
  record.companyCrmId = company.customCompanyId;
  record.companyName = company.groupName;
  record.contactPerson = customer->contactName;
  record.userCrmId = customer->crmContactId;
  record.contactPhone = customer->phone;
  record.computerName = computer;
  SetControlText(L"edit_contact", customer->contactName);
  SetControlText(L"edit_computer", computer);
  SetControlText(L"edit_clientphone", customer->phone);
  WriteLog(L"the contact lists know customer " + account + L" in company " + company.groupId, kLogTag);
}

// An answer that cannot be read, or one whose cid is no string, leaves the former userCrmId in
// place. The contact fields are saved in either case.
void CZTSupportChatDlg::OnBindContactResult(bool ok, const std::string& text) {
  if (!ok || text.empty()) return;
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  if (ParseOutsideJson(builder, text.data(), text.data() + text.size(), &root, &errors) && root.isObject() &&
      root["cid"].isString()) {
    m_serviceRecord->userCrmId = Utf8ToWide(root["cid"].asString());
  }
  SaveContactFields();
}

// The texts are UTF-8, and a null pointer clears its field. Apart from the peer's company name
// just the controls change, so where m_customerInfo differs from them, the next contact field to
// lose focus finds a change and saves it.
void CZTSupportChatDlg::SetCustomerInfo(const char* company, const char* contact, const char* phone,
                                        const char* fixedNumber) {
  auto text = [](const char* s) { return s ? Utf8ToWide(s) : std::wstring(); };
  SetControlText(L"edit_contact", text(contact));
  SetControlText(L"edit_fixnumber", text(fixedNumber));
  SetControlText(L"edit_clientphone", text(phone));
  if (m_peerProfile) m_peerProfile->company_name = text(company);
  SetControlText(L"label_title", m_peerProfile ? m_peerProfile->GetDisplayName() : std::wstring());
  SetControlText(L"text_company", text(company), true);
}

// ---- Remote file manager and debug commands ---------------------------------------------------

std::wstring CZTSupportChatDlg::DebugCommand(const std::wstring& name,
                                             const std::vector<std::pair<std::wstring, std::wstring>>& items) {
  std::wstring text = L"cmd:" + name;
  for (const auto& [key, value] : items) {
    text += kItemSeparator;
    text += key + L":" + ZTKeyValueMessage::WithoutSeparator(value);
  }
  return text;
}

// Every command of the file manager goes out through here. With no callback set it is dropped
// silently, and the caller is not told.
void CZTSupportChatDlg::SendDebug(const std::wstring& text) {
  if (m_supportCallback) m_supportCallback->SendDebugCommand(text);
}

void CZTSupportChatDlg::listDir(const std::wstring& path) { SendDebug(DebugCommand(L"listdir", {{L"path", path}})); }

void CZTSupportChatDlg::rename(const std::wstring& oldPath, const std::wstring& newPath) {
  SendDebug(DebugCommand(L"rename", {{L"oldfile", oldPath}, {L"newfile", newPath}}));
}

void CZTSupportChatDlg::makeDir(const std::wstring& path) { SendDebug(DebugCommand(L"makedir", {{L"path", path}})); }

void CZTSupportChatDlg::deleteFile(const std::wstring& path) {
  SendDebug(DebugCommand(L"deletefile", {{L"file", path}}));
}

void CZTSupportChatDlg::uploadFile(const std::wstring& localPath) {
  SendDebug(DebugCommand(L"uploadfile", {{L"file", localPath}}));
}

void CZTSupportChatDlg::downloadFile(const std::wstring& remotePath) {
  SendDebug(DebugCommand(L"downloadfile", {{L"file", remotePath}}));
}

void CZTSupportChatDlg::setReceivePath(const std::wstring& remotePath) {
  SendDebug(DebugCommand(L"setreceivepath", {{L"path", remotePath}}));
}

void CZTSupportChatDlg::setLog(bool on) { SendDebug(DebugCommand(on ? L"openlog" : L"closelog")); }

void CZTSupportChatDlg::restart() { SendDebug(DebugCommand(L"restart")); }

// Forgets the manager without deleting it. From then on OnFileManagerReply drops late answers, and
// the next ToggleFileManager makes a new one.
void CZTSupportChatDlg::onFileManagerClosed() {
  ShowControl(L"btn_send_cmd", false);
  m_noVncTransFileDlg = nullptr;
}

void CZTSupportChatDlg::OnFileManagerReply(const std::map<std::wstring, std::wstring>& items) {
  if (!m_noVncTransFileDlg) {
    WriteLog(L"a file manager answer of " + std::to_wstring(items.size()) + L" items with no file manager open: dropped",
             kLogTag);
    return;
  }
  // The manager takes a message, not a map, so the items are packed again under the name
  // debug_cmd.
  ZTKeyValueMessage message(L"debug_cmd");
  for (const auto& [key, value] : items) message.Add(key, value);
  m_noVncTransFileDlg->onReply(L"debug_cmd", message);
}

void CZTSupportChatDlg::ToggleFileManager() {
  if (m_noVncTransFileDlg) {
    m_noVncTransFileDlg->Close();
    return;
  }
  auto* manager = new CZTNoVNCTransFileDlg(this);
  // The member is set before the window is created, so that a call back into this class during
  // creation already finds the manager. If creation fails, it is cleared again before the delete.
  m_noVncTransFileDlg = manager;
  // Made without a parent window, unlike the old-ticket dialog, so CloseSideDialogs has to close
  // it when the chat ends.
  if (!manager->CreateWithStyle(nullptr, L"")) {
    WriteLog(L"the remote file manager could not be made", kLogTag);
    m_noVncTransFileDlg = nullptr;
    delete manager;
    return;
  }
  manager->CenterWindow();
  manager->ShowWindow(true);
  ShowControl(L"btn_send_cmd", true);
}

// Opens or closes the file manager on the third drop-down of the second problem type combo, with
// the font bar visible, bold and underline on and italic off. All three openings must fall within
// kConsoleGestureMs of the first. Openings at ticks 1000, 1400 and 1900 give 0, 400 and 900 passed
// and counts 1, 2 and 3; if 900 is below the limit, the third one toggles.
void CZTSupportChatDlg::OnConsoleDropDown() {
  CControlUI* fontbar = FindControl(L"fontbar");
  auto selected = [&](const wchar_t* name) {
    auto* option = FindControlAs<COptionUI>(name, L"Option");
    return option && option->IsSelected();
  };
  if (!fontbar || !fontbar->IsVisible() || !selected(L"opt_bold") || selected(L"opt_italic") ||
      !selected(L"opt_underline")) {
    return;
  }
  const DWORD now = GetTickCount();
  if (g_gestureTick == 0) g_gestureTick = now;
  const DWORD passed = now - g_gestureTick;
  // The unsigned difference stays right when the tick counter wraps. An opening that comes too
  // late ends the old gesture and is not itself counted, so the next one starts afresh.
  if (static_cast<LONG>(passed) < 0 || passed >= kConsoleGestureMs) {
    g_gestureTick = 0;
    g_gestureCount = 0;
    return;
  }
  if (++g_gestureCount <= 2) return;
  g_gestureTick = 0;
  g_gestureCount = 0;
  ToggleFileManager();
  ShowControl(L"btn_send_cmd", true);
}

void CZTSupportChatDlg::SendConsoleCommand() {
  // The customer's program would run the text in a shell: only the file manager's own commands
  // go to it, so the input stays as typed and nothing is sent.
  WriteLog(L"a console command from the input is not sent: only the file manager's commands reach the customer",
           kLogTag);
}

void CZTSupportChatDlg::OnRemoteShown() {
  ShowStatusMessage(SupportText(L"start_remote", L"开始远程，已经可以查看并操作用户桌面"), 4, true);
}

// ---- Canned sentences -------------------------------------------------------------------------

void CZTSupportChatDlg::InsertCannedSentence(const std::wstring& text) {
  if (InstallationVendorId() == L"kqmrt") {
    if (!m_pcInput) return;
    m_pcInput->SetText(text.c_str());
    m_pcInput->SetFocus();
    return;
  }
  SendText(text);
}

// ---- Closing ----------------------------------------------------------------------------------

void CZTSupportChatDlg::CloseSideDialogs() {
  CZTChatUsuallyInput::Instance().ForgetOwner(this);
  if (CZTNoVNCTransFileDlg* manager = m_noVncTransFileDlg) {
    m_noVncTransFileDlg = nullptr;
    manager->detachOwner();
    manager->Close();
  }
  if (CZTOldTicketDlg* dialog = m_oldTicketDlg) {
    m_oldTicketDlg = nullptr;
    dialog->DetachOwner();
    // The window may already be gone, hence the check. It is destroyed before its object is
    // deleted, since window messages would otherwise reach freed memory.
    if (IsWindow(dialog->GetHWND())) DestroyWindow(dialog->GetHWND());
    delete dialog;
  }
}

LRESULT CZTSupportChatDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The side dialogs go first, while this window and its callback are still intact; the base class
  // then closes the chat.
  CloseSideDialogs();
  return CZTChatDlg::OnClose(uMsg, wParam, lParam, bHandled);
}

void CZTSupportChatDlg::OnFinalMessage(HWND hWnd) {
  // The last chance to read the form: whatever the agent typed is taken into the service record
  // before the base class does its final work.
  CopyFormToSummary();
  CZTChatDlg::OnFinalMessage(hWnd);
}
