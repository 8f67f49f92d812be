/*
 * Runs the after-service form: it fills the controls from the session's record, lets the agent
 * edit them and writes them back on OK. Requests for tickets, contacts and tokens go out through
 * m_owner, and the answers come back later through the On... methods, which update the controls,
 * the members and partly the record. In page mode the web page is the form, so most control work
 * here is skipped and results go to page functions instead. Closing ends in OnFinalMessage, where
 * the owner deletes the object, so nothing may use it afterwards.
 */
#include "ui/chat/CZTSaveUserInfoDlg.h"

#include <cwctype>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/program_helpers.h"
#include "session/CZTClient.h"
#include "session/ZTConnectUserInfo.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

const wchar_t kSection[] = L"SaveUserInfoDlg";
const wchar_t kChatSection[] = L"SupportChatDlg";
const wchar_t kLogTag[] = L"SaveUserInfoDlg";
const wchar_t kTicketViewPath[] = L"/vmt2016/agent/ticketView.php?tId=";
// The permission flags of the agent's profile this window reads.
constexpr size_t kFlagCrm = 14;
// This flag decides whether the ticket area shows at all; the next one decides whether a click
// creates a ticket at once or first asks for the customer's recent ones.
constexpr size_t kFlagTickets = 15;
constexpr size_t kFlagTicketsDirect = 18;

std::wstring Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
  return CZTLanguage::GetInstance().GetText(section, key, fallback);
}
std::wstring Text(const wchar_t* key, const wchar_t* fallback) { return Text(kSection, key, fallback); }

// Compares character by character after lowering both sides, so strings of different length are
// never equal.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The record and both profiles are kept as pointers and must outlive the window. The other texts
// are copied, so the caller may drop them.
CZTSaveUserInfoDlg::CZTSaveUserInfoDlg(const CZTClient& ownProfile, const CZTClient& peerProfile,
                                       ZTConnectUserInfo& record, bool /*problemTypesRequired*/, bool pageMode,
                                       bool bindingForbidden, const std::wstring& pwkInfo,
                                       const std::wstring& ticketId, CZTSaveUserInfoDlgCallback* owner)
    : CZTWindowImplBase(false),
      m_owner(owner),
      m_record(&record),
      m_ownProfile(&ownProfile),
      m_peerProfile(&peerProfile),
      m_companyName(record.companyName),
      m_pwkInfo(pwkInfo),
      m_ticketId(ticketId),
      m_bindingForbidden(bindingForbidden),
      m_pageMode(pageMode),
      m_crmCompanyId(record.companyCrmId),
      m_crmContactId(record.userCrmId) {}

CZTSaveUserInfoDlg::~CZTSaveUserInfoDlg() {
  // Taken by its owner while the window still lives: no final message reaches the owner.
  m_owner = nullptr;
  // The ticket list is detached from this window before it is destroyed, and it is deleted here.
  if (m_oldTicketDlg) {
    CZTOldTicketDlg* dialog = m_oldTicketDlg;
    dialog->DetachOwner();
    if (::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
    delete dialog;
    m_oldTicketDlg = nullptr;
  }
  if (m_crmBindDlg) {
    // Its final message, when its window still goes now, deletes it through OnCrmBindUserDlgClosed.
    CZTCrmBindUserDlg* dialog = m_crmBindDlg;
    if (::IsWindow(dialog->GetHWND())) ::DestroyWindow(dialog->GetHWND());
    // OnCrmBindUserDlgClosed sets the member to null after deleting the dialog. The local copy is
    // then only compared, not followed, which prevents a second delete; if no final message came,
    // the dialog is deleted here.
    if (m_crmBindDlg == dialog) delete dialog;
    m_crmBindDlg = nullptr;
  }
  // This class's handlers still run during the destruction, so OnFinalMessage sees the null owner
  // set above and calls nobody.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// Owner's side ----------------------------------------------------------------------------------

void CZTSaveUserInfoDlg::Show() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ShowWindow(true, true);
}

void CZTSaveUserInfoDlg::Close() {
  // The qualified name picks DuiLib's Close, which this class's own Close hides. It posts
  // WM_CLOSE, so the window still exists when this returns.
  if (m_hWnd && ::IsWindow(m_hWnd)) CWindowWnd::Close(IDOK);
}

bool CZTSaveUserInfoDlg::HasWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

// The count is stored in either mode, but the remark is added only to the form of a "289" session.
// With count 3 the text "(同时与3人对话)" is put behind whatever the problem field holds at that moment.
void CZTSaveUserInfoDlg::SetConcurrentChats(int count) {
  m_concurrentChats = count;
  if (m_pageMode || m_record->ptId != L"289") return;
  CControlUI* problem = FindControl(L"edit_problem");
  if (!problem) return;
  wchar_t remark[64];
  std::swprintf(remark, 64, L"(同时与%d人对话)", count);
  problem->SetText((std::wstring(problem->GetText()) + remark).c_str());
}

void CZTSaveUserInfoDlg::OnToken(const std::wstring& token) {
  if (m_ticketId.empty()) return;
  const std::wstring account = m_ownProfile->login_name;
  // The page path is turned into Base64 first and URL-encoded second, because Base64 may contain
  // '+', '/' and '=', which have their own meaning in a query. For ticket 42 the path ends in
  // "tId=42".
  OpenUrlInBrowser(L"http://" + CZTConfig::GetInstance().GetWebHost() +
                   L"/vmt2016/ztapi/AutoLogin.php?UserName=" + UrlEncodeW(account) + L"&PassPhrase=" +
                   UrlEncodeW(token) + L"&url=" + UrlEncodeW(WStrToBase64(kTicketViewPath + m_ticketId)));
}

// This token belongs to the list of earlier tickets, which may have been closed before the answer
// came; then it is logged and dropped.
void CZTSaveUserInfoDlg::OnSecondToken(const std::wstring& token) {
  if (!m_oldTicketDlg) {
    WriteLog(L"a token for the earlier tickets, but no list of them is open", kLogTag);
    return;
  }
  m_oldTicketDlg->OpenTicketPage(UrlEncodeW(token));
}

void CZTSaveUserInfoDlg::SetServiceViewUrl(const std::wstring& url, const std::wstring& urlWithoutPassPhrase) {
  if (!m_pageMode) return;
  LoadPage(url, urlWithoutPassPhrase);
}

void CZTSaveUserInfoDlg::OnSearchCompanyResult(bool, const ZTWebItems&) {}
void CZTSaveUserInfoDlg::OnAddCompanyResult(bool, const ZTWebItems&) {}
void CZTSaveUserInfoDlg::OnBindResult(bool) {}

void CZTSaveUserInfoDlg::OnContact(int, const ZTWebItems& items) {
  // The reply of the contact search by mobile: name, mobile, computer, company id, -, company
  // name, fixed number.
  if (items.size() < 7) return;
  // Fills only fields that are still empty, so what the agent typed or the record supplied wins
  // over the search result. The fixed number below is different: a non-empty value replaces the
  // field.
  const auto fillEmpty = [this](const wchar_t* name, const std::wstring& value) {
    CControlUI* control = FindControl(name);
    if (control && control->GetText().IsEmpty()) control->SetText(value.c_str());
  };
  fillEmpty(L"edit_contactperson", items[0]);
  fillEmpty(L"edit_phone", items[1]);
  fillEmpty(L"edit_computer", items[2]);
  if (!items[6].empty()) SetControlText(L"edit_fixnumber", items[6]);
  // Id and name are taken as a pair, and only while no company name is known. They reach the
  // record later, in Save.
  if (m_companyName.empty() && !items[3].empty()) {
    m_companyId = items[3];
    m_companyName = items[5];
    SetControlText(L"label_companyname", m_companyName, true);
  }
}

// An accepted contact leads to a search by the mobile now in the field. A refused one empties the
// field; if the record came with a phone number, Save then refuses until a new one is entered.
void CZTSaveUserInfoDlg::OnContacterResult(bool ok) {
  if (ok) {
    if (m_owner) m_owner->QueryMobile(ControlText(L"edit_phone"));
    return;
  }
  SetControlText(L"edit_phone", L"");
}

void CZTSaveUserInfoDlg::OnTicketCreated(bool ok, const ZTWebItems& items) {
  if (ok) {
    if (items.empty() || items[0].empty()) return;
    // The new id goes to three places: the button's text, m_ticketId, which OnToken uses to open
    // the page, and the record, which the owner stores.
    ShowTicket(items[0]);
    m_ticketId = items[0];
    m_record->ticketId = items[0];
    if (m_owner) m_owner->TicketReplyOnStart(L"0");
    return;
  }
  // Takes back ShowLoadingTicket, so that the agent can try again. A reason in the reply is
  // preferred to the general text.
  SetVisible(L"btn_createticket", true);
  SetVisible(L"png_createticket", true);
  SetVisible(L"label_loadingticket", false);
  SetVisible(L"gif_loadticket", false);
  if (!items.empty() && !items[0].empty()) {
    MessageText(items[0]);
  } else {
    Message(kSection, L"createticketfail", L"创建工单失败");
  }
}

// Has three outcomes: a failure gives the create button back, an empty list creates a ticket
// straight away, and a non-empty one opens the list for the agent to choose from.
void CZTSaveUserInfoDlg::OnOldTicketsResult(bool ok, const ZTWebItems& items) {
  if (!ok) {
    if (CControlUI* create = FindControl(L"btn_createticket")) create->SetEnabled(true);
    Message(kSection, L"get_oldticket_fail", L"获取历史工单失败，请稍后再试");
    return;
  }
  if (items.empty() || items[0].empty()) {
    if (!m_owner) return;
    ShowLoadingTicket();
    m_owner->TicketCreate();
    return;
  }
  OpenOldTickets(items[0]);
}

// The id shown on success is read from the record, not from the reply, so it must be stored before
// the request goes out. On failure both copies are cleared, so that no ticket is kept that was not
// linked.
void CZTSaveUserInfoDlg::OnRelateTicketResult(bool ok, const ZTWebItems& items) {
  if (ok) {
    if (m_pageMode) {
      CallPageFunction(L"C_create", RelatedTicketText(m_record->ticketId));
    } else {
      ShowTicket(m_record->ticketId);
    }
    return;
  }
  if (CControlUI* create = FindControl(L"btn_createticket")) create->SetEnabled(true);
  m_ticketId.clear();
  m_record->ticketId.clear();
  if (items.empty()) {
    Message(kSection, L"relation_ticket_fail", L"关联工单失败，请检查工单ID是否正确");
  } else {
    MessageText(L"关联工单失败，" + items[0]);
  }
}

// The window ------------------------------------------------------------------------------------

void CZTSaveUserInfoDlg::OnInitWindow() {
  // The language file's text has one %s for the customer's id.
  std::wstring title = Text(L"title", L"结束服务(%s)");
  // The mark is replaced by hand rather than through a format call, so a translated title without
  // "%s" simply stays as it is. For customer 123 the default becomes "结束服务(123)".
  const size_t mark = title.find(L"%s");
  if (mark != std::wstring::npos) title.replace(mark, 2, m_peerProfile->GetAccount());
  SetControlText(L"label_title", title);
  m_problemText = m_record->problemDesc;
  if (m_pageMode) {
    // The page is the form: it shows once it has reported its load state.
    if (auto* tabs = FindControlAs<CTabLayoutUI>(L"switch", L"TabLayout")) tabs->SelectItem(0);
    m_initialised = true;
    return;
  }
  // Without this permission the ticket area is left as the skin has it. A session that already has
  // a ticket gets the open button instead of the create button.
  if (m_ownProfile->m_permissions[kFlagTickets]) {
    SetVisible(L"layout_ticket", true);
    if (!m_ticketId.empty()) ShowTicket(m_ticketId);
  }
  FillForm();
  m_initialised = true;
}

void CZTSaveUserInfoDlg::FillForm() {
  m_companyName = m_record->companyName;
  m_companyId = m_record->companyId;
  // The vendor's company id decides here, not the name: without an id the label invites the agent
  // to create a customer file.
  if (m_companyId.empty()) {
    SetControlText(L"label_companyname", Text(L"bind", L"建立客户档案"));
  } else {
    SetControlText(L"label_companyname", m_peerProfile->company_name, true);
  }
  // An empty value leaves the control untouched, so any text the skin put there remains.
  const auto fill = [this](const wchar_t* name, const std::wstring& value) {
    if (!value.empty()) SetControlText(name, value);
  };
  fill(L"edit_computer", m_record->computerName);
  fill(L"edit_contactperson", m_record->contactPerson);
  fill(L"edit_phone", m_record->contactPhone);
  fill(L"edit_fixnumber", m_record->telephone);
  fill(L"edit_email", m_record->email);
  // A phone number that was known at the start may be changed but not removed; Save checks this. A
  // record without one can be saved without one.
  if (!m_record->contactPhone.empty()) m_phoneMayBeEmpty = false;
  if (CControlUI* problem = FindControl(L"edit_problem")) {
    // For "289" sessions the start information goes in front of the description, separated by a
    // space: "A" and "B" give "A B".
    const bool withStartInfo = m_record->ptId == L"289" && !m_pwkInfo.empty();
    problem->SetText((withStartInfo ? m_pwkInfo + L" " + m_problemText : m_problemText).c_str());
    problem->SetFocus();
  }
  SetVisible(L"control_box", false);
}

void CZTSaveUserInfoDlg::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == kSubmitTimer) {
    // A window timer repeats until it is killed, so it is stopped before closing.
    KillTimer(kSubmitTimer);
    CloseOnce();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_ok") {
      Save();
    } else if (name == L"btn_cancel") {
      OnCloseButton(msg);
    } else if (name == L"btn_go") {
      SetVisible(L"control_box", false);
    } else if (name == L"btn_createticket") {
      if (m_ownProfile->m_permissions[kFlagTicketsDirect]) {
        ShowLoadingTicket();
        if (m_owner) m_owner->TicketCreate();
      } else {
        // The button stays disabled while the recent tickets are fetched, so a second click cannot
        // send a second request. OnOldTicketsResult enables it again when the fetch fails.
        msg.pSender->SetEnabled(false);
        if (m_owner) m_owner->GetTicketRecent();
      }
    } else if (name == L"btn_openticket") {
      if (!m_ticketId.empty() && m_owner) m_owner->RequestToken(99);
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    if (name == L"edit_problem" || name == L"edit_solution") {
      // The knowledge-base part appears once both the problem and the solution have text.
      if (!ControlText(L"edit_problem").empty() && !ControlText(L"edit_solution").empty()) {
        SetVisible(L"ver_knowledge", true);
      }
    }
  } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS) {
    // Leaving the phone field sends the contact at once, before OK. Only the mobile comes from the
    // control; the other values are those of the record, which edits reach in Save.
    if (name == L"edit_phone") {
      const std::wstring phone = msg.pSender->GetText().GetData();
      if (phone.empty()) return;
      m_contactMobile = phone;
      if (m_owner) {
        m_owner->SaveContact(m_record->contactPerson, m_contactMobile, m_record->telephone, m_record->email,
                             m_record->computerName);
      }
    }
  }
}

// Checks the phone first, before anything is written, so a refused save leaves the record as it
// was. After that the controls are copied into the record, the owner is told, and the window
// closes.
void CZTSaveUserInfoDlg::Save() {
  if (!m_phoneMayBeEmpty && ControlText(L"edit_phone").empty()) {
    Message(kChatSection, L"text_phone", L"手机号不能为空");
    return;
  }
  if (CControlUI* problem = FindControl(L"edit_problem")) {
    const std::wstring text = problem->GetText().GetData();
    // An emptied problem field keeps the earlier description, unlike the fields below, where an
    // empty text replaces the old value.
    if (!text.empty()) m_record->problemDesc = text;
  }
  const std::wstring hint = Text(L"edit", L"");
  // A field that still shows the hint text, in any letter case, was not filled in and is stored as
  // empty. A missing control leaves its record field alone.
  const auto hinted = [this, &hint](const wchar_t* name, std::wstring& field) {
    CControlUI* control = FindControl(name);
    if (!control) return;
    const std::wstring text = control->GetText().GetData();
    field = EqualIgnoringCase(text, hint) ? std::wstring() : text;
  };
  hinted(L"edit_computer", m_record->computerName);
  hinted(L"edit_contactperson", m_record->contactPerson);
  hinted(L"edit_phone", m_record->contactPhone);
  if (CControlUI* fix = FindControl(L"edit_fixnumber")) m_record->telephone = fix->GetText().GetData();
  if (CControlUI* email = FindControl(L"edit_email")) m_record->email = email->GetText().GetData();
  m_record->companyName = m_companyName;
  m_record->companyId = m_companyId;
  if (CControlUI* solution = FindControl(L"edit_solution")) m_record->problemSolution = solution->GetText().GetData();
  auto* knowledge = FindControlAs<COptionUI>(L"opt_create_knowledge", L"Option");
  const bool createKnowledge = knowledge && knowledge->IsSelected();
  // The record must be complete by now, because the owner works from it. Closing comes last, since
  // it leads to the final message and the object's deletion.
  if (m_owner) m_owner->OnSaveUserInfo(createKnowledge ? L"1" : L"0");
  CloseOnce();
}

// A company that is already bound is reported before a missing permission, and only when neither
// applies does the dialog open. The test uses the vendor's id, which OnCompanySelected does not
// set, so a company picked from the CRM can still be changed.
void CZTSaveUserInfoDlg::OnCompanyLabelClicked() {
  if (!m_companyId.empty()) {
    Message(kChatSection, L"text_company", L"公司已经绑定，不能修改，如需修改，请登录后台后修改公司信息");
    return;
  }
  if (m_bindingForbidden) {
    Message(kSection, L"forbid_bind", L"对不起，您没有权限进行该操作！");
    return;
  }
  OpenBindDialog();
}

void CZTSaveUserInfoDlg::OpenBindDialog() {
  if (m_ownProfile->m_permissions[kFlagCrm]) {
    // One dialog serves repeated clicks: an existing one is centred and shown again. After a
    // failed creation the pointer is null, so the next click starts afresh.
    if (!m_crmBindDlg) {
      m_crmBindDlg = new CZTCrmBindUserDlg(this, m_ownProfile);
      if (!m_crmBindDlg->CreateWithStyle(m_hWnd, L"")) {
        WriteLog(L"the CRM bind dialog could not be made", kLogTag);
        delete m_crmBindDlg;
        m_crmBindDlg = nullptr;
        return;
      }
    }
    m_crmBindDlg->CenterWindow();
    m_crmBindDlg->ShowWindow(true, true);
    return;
  }
  // The company search dialog is not made yet.
  WriteLog(L"no company search dialog to open", kLogTag);
}

// Called from the dialog's end, both in normal use and from this class's destructor, which relies
// on the pointer being null afterwards.
void CZTSaveUserInfoDlg::OnCrmBindUserDlgClosed() {
  delete m_crmBindDlg;
  m_crmBindDlg = nullptr;
}

// The CRM's company id is the record's CRM id; the vendor's company id stays as it was.
void CZTSaveUserInfoDlg::OnCompanySelected(const std::wstring& companyId, const std::wstring& companyName) {
  m_crmCompanyId = companyId;
  // In page mode the choice goes to the page and the record is not touched here; in form mode the
  // record takes it at once, without waiting for OK.
  if (m_pageMode) {
    m_companyName = companyName;
    CallPageFunction(L"setCompanyInfo", CompanyText(companyId, companyName));
    return;
  }
  m_companyName = companyName;
  m_record->companyCrmId = companyId;
  m_record->companyName = companyName;
  SetControlText(L"label_companyname", companyName, true);
}

void CZTSaveUserInfoDlg::OnCreateCompany(const std::wstring& companyName, bool showToAll) {
  if (m_owner) m_owner->AddUserCompanyName(companyName, showToAll);
}

// Page messages are taken first and go no further. A pending appraisal is shown before the base
// class handles WM_CLOSE, while this window and its owner are still in place.
LRESULT CZTSaveUserInfoDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (OnPageMessage(message, lParam)) return 0;
  if (message == WM_CLOSE && m_owner) m_owner->ShowPendingAppraisal();
  if (message == WM_LBUTTONDOWN) {
    // The casts to short keep the sign of client coordinates: a low word of 65531 means -5.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    CControlUI* control = m_PaintManager.FindControl(point);
    // A DuiLib label sends no click notification, so the control under the mouse is looked up by
    // hand. The message still goes on to the base class.
    if (control && control->GetName() == L"label_companyname") OnCompanyLabelClicked();
  }
  return CZTWindowImplBase::HandleMessage(message, wParam, lParam);
}

void CZTSaveUserInfoDlg::OnFinalMessage(HWND window) {
  // The owner is copied to a local and called last, because the call deletes this object; no
  // member may be read after it.
  CZTSaveUserInfoDlgCallback* owner = m_owner;
  CZTWindowImplBase::OnFinalMessage(window);
  // The owner deletes the window here.
  if (owner) owner->OnSaveUserInfoDlgFinalMessage();
}

// Escape counts as handled and nothing closes here, so a stray key does not throw the entries
// away.
LRESULT CZTSaveUserInfoDlg::ResponseDefaultKeyEvent(WPARAM key) { return key == VK_ESCAPE ? TRUE : FALSE; }

// Helpers ---------------------------------------------------------------------------------------

bool CZTSaveUserInfoDlg::CrmMode() const { return m_ownProfile->m_permissions[kFlagCrm]; }

// Swaps the create button for the progress display. ShowTicket ends this state on success, and
// OnTicketCreated restores the button on failure.
void CZTSaveUserInfoDlg::ShowLoadingTicket() {
  SetVisible(L"btn_createticket", false);
  SetVisible(L"png_createticket", false);
  SetVisible(L"label_loadingticket", true);
  SetVisible(L"gif_loadticket", true);
}

// Hides the create button and the progress display alike, so it works from either state. Ticket 42
// gives "当前工单: #42" with the default text.
void CZTSaveUserInfoDlg::ShowTicket(const std::wstring& id) {
  for (const wchar_t* name : {L"btn_createticket", L"png_createticket", L"label_loadingticket", L"gif_loadticket"}) {
    SetVisible(name, false);
  }
  SetVisible(L"btn_openticket", true);
  SetControlText(L"btn_openticket", Text(L"CurTicket", L"当前工单: #") + id);
}

void CZTSaveUserInfoDlg::Message(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
  MessageText(Text(section, key, fallback));
}

void CZTSaveUserInfoDlg::MessageText(const std::wstring& text) { CreateMessageBox(text, m_hWnd, nullptr, 0); }

// The form and the page use different skins, so a name may have no control; the helpers here then
// do nothing.
void CZTSaveUserInfoDlg::SetControlText(const wchar_t* name, const std::wstring& text, bool tooltip) {
  CControlUI* control = FindControl(name);
  if (!control) return;
  control->SetText(text.c_str());
  if (tooltip) control->SetToolTip(text.c_str());
}

// A missing control reads as empty text, so callers cannot tell it from an empty field.
std::wstring CZTSaveUserInfoDlg::ControlText(const wchar_t* name) {
  CControlUI* control = FindControl(name);
  return control ? std::wstring(control->GetText().GetData()) : std::wstring();
}

void CZTSaveUserInfoDlg::SetVisible(const wchar_t* name, bool visible) {
  if (CControlUI* control = FindControl(name)) control->SetVisible(visible);
}
