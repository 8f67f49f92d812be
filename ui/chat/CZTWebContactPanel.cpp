/*
 * Shows and edits the contact data of one web visitor: name, phones, note, company, service period
 * and ticket. m_fields holds the values last received or saved, and the edits show them; when an
 * edit loses the focus, the two are compared and a difference goes to the owner as SaveContact.
 * Requests leave through the owner, and their answers come back through the On...Result and
 * similar methods. In CRM mode the company comes from a bind dialog and contacts from CRM records;
 * otherwise a search dialog made by a replaceable factory is used. Init must run first, since
 * controls are found through its paint manager.
 */
#include "ui/chat/CZTWebContactPanel.h"


#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"

using namespace DuiLib;

namespace {

// One factory for all panels of the program, built at first use. It is empty until
// SetSearchWindowFactory is called, which OpenCompanyBinding checks before calling it.
CZTWebContactPanel::SearchWindowFactory& Factory() {
  static CZTWebContactPanel::SearchWindowFactory factory;
  return factory;
}

// Answers may be shorter than expected: a missing entry reads as empty.
std::wstring Item(const std::vector<std::wstring>& list, size_t i) { return i < list.size() ? list[i] : L""; }

}  // namespace

CZTWebContactPanel::CZTWebContactPanel(const std::wstring& visitorId, CZTClient* profile,
                                       CZTWebContactPanelOwner* owner)
    : m_visitorId(visitorId), m_profile(profile), m_owner(owner) {}

CZTWebContactPanel::~CZTWebContactPanel() {
  if (m_crmBind) {
    CZTCrmBindUserDlg* dialog = m_crmBind;
    // Cleared before the window is destroyed, so that a close report arriving meanwhile makes
    // OnCrmBindUserDlgClosed delete null instead of the dialog, which is deleted below.
    m_crmBind = nullptr;
    if (IsWindow(dialog->GetHWND())) DestroyWindow(dialog->GetHWND());
    delete dialog;
  }
}

void CZTWebContactPanel::SetSearchWindowFactory(SearchWindowFactory factory) { Factory() = std::move(factory); }

void CZTWebContactPanel::Init(HWND window, CPaintManagerUI* manager) {
  m_window = window;
  m_manager = manager;
  CDialogBuilder builder;
  if (CControlUI* root = builder.Create(L"web_contact.xml", nullptr, nullptr, manager)) {
    Add(root);
  } else {
    WriteLog(L"web contact panel layout: " + builder.GetLastError(), L"ui");
  }
}

// Searches below this panel only. Null before Init or when the layout lacks the name; the helpers
// below then do nothing or return an empty text.
CControlUI* CZTWebContactPanel::Find(const wchar_t* name) const {
  return m_manager ? m_manager->FindSubControlByName(const_cast<CZTWebContactPanel*>(this), name) : nullptr;
}

std::wstring CZTWebContactPanel::EditText(const wchar_t* name) const {
  CControlUI* control = Find(name);
  return control ? std::wstring(control->GetText().GetData()) : std::wstring();
}

void CZTWebContactPanel::SetEdit(const wchar_t* name, const std::wstring& text) {
  if (CControlUI* control = Find(name)) control->SetText(text.c_str());
}

void CZTWebContactPanel::ShowControl(const wchar_t* name, bool visible) {
  if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

void CZTWebContactPanel::ShowCompany(const std::wstring& name) {
  if (CControlUI* company = Find(L"text_company")) {
    company->SetText(name.c_str());
    company->SetToolTip(name.c_str());
  }
  // A visitor with a company has no further use for the bind button.
  ShowControl(L"btn_bind", false);
}

bool CZTWebContactPanel::CrmContacts() const { return m_profile && m_profile->IsCrmMode(); }

std::wstring CZTWebContactPanel::AgentCompany() const { return m_profile ? m_profile->company_id : L""; }

std::wstring CZTWebContactPanel::Text(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const {
  return CZTLanguage::GetInstance().GetText(section, key, fallback);
}

// Sends the whole of m_fields, so callers update the fields first. Without withCrmIds the contact
// id and the CRM key go out empty.
void CZTWebContactPanel::Save(bool withCrmIds) {
  if (!m_owner) return;
  m_owner->SaveContact(m_visitorId, m_fields.companyId, m_fields.name, m_fields.mobile, m_fields.fixedPhone,
                       m_fields.note, withCrmIds ? m_fields.crmContactId : L"", withCrmIds ? m_fields.crmKey : L"");
}

// ---- Result entries ----------------------------------------------------------------------

void CZTWebContactPanel::OnCompanyResult(std::vector<std::wstring> list) {
  // Entries are Base64. As read here: 1 mobile, 2 note, 3 company id, 4 CRM key, 5 company name, 6
  // fixed phone; entry 0 is the contact id in the first CRM answer and the name elsewhere.
  Base64DecodeList(list);
  // Copies one entry to its field and, when named, its edit. An empty entry leaves both as they
  // were, so an answer cannot blank a known value this way.
  const auto take = [&](size_t i, std::wstring& field, const wchar_t* edit) {
    const std::wstring value = Item(list, i);
    if (value.empty()) return;
    field = value;
    if (edit) SetEdit(edit, value);
  };
  // The first answer may overwrite the fields. Later ones fill only a name, mobile, note or
  // company that is still empty, so they do not undo what the agent typed; the fixed phone takes
  // each non-empty value.
  if (m_firstResult) {
    m_firstResult = false;
    if (CControlUI* external = Find(L"btn_external")) external->SetEnabled(true);
    if (CrmContacts()) {
      take(0, m_fields.crmContactId, nullptr);
      m_fields.companyId = Item(list, 3);
      take(4, m_fields.crmKey, nullptr);
      take(2, m_fields.note, L"edt_note");
      // Name and mobile are not in this answer; OnContactChanged sets them with kind 0 when the
      // record of this key arrives.
      if (!m_fields.crmKey.empty() && m_owner) m_owner->QueryContacts({m_fields.crmKey}, 1, 0);
    } else {
      take(0, m_fields.name, L"edit_name");
      take(1, m_fields.mobile, L"edit_phone");
      take(6, m_fields.fixedPhone, L"edit_fixnumber");
      take(2, m_fields.note, L"edt_note");
      m_fields.companyId = Item(list, 3);
      m_fields.companyName = Item(list, 5);
      if (!m_fields.companyName.empty()) ShowCompany(m_fields.companyName);
    }
    if (m_owner) m_owner->ShowTimeInfo(m_visitorId, m_fields.companyId);
    return;
  }
  if (m_fields.name.empty()) take(0, m_fields.name, L"edit_name");
  if (m_fields.mobile.empty()) take(1, m_fields.mobile, L"edit_phone");
  if (m_fields.note.empty()) take(2, m_fields.note, L"edt_note");
  take(6, m_fields.fixedPhone, L"edit_fixnumber");
  // A company id once known is kept. The time information is asked again because it depends on the
  // company.
  if (m_fields.companyId.empty() && !Item(list, 3).empty()) {
    m_fields.companyId = Item(list, 3);
    m_fields.companyName = Item(list, 5);
    ShowCompany(m_fields.companyName);
    if (m_owner) m_owner->ShowTimeInfo(m_visitorId, m_fields.companyId);
  }
}

// Writes the edits but not m_fields. The shown values therefore count as a change when such an
// edit next loses the focus, and OnContactEdited then saves them.
void CZTWebContactPanel::SetVisitorFields(const std::wstring& name, const std::wstring& mobile,
                                          const std::wstring& note) {
  if (!name.empty()) SetEdit(L"edit_name", name);
  if (!mobile.empty()) SetEdit(L"edit_phone", mobile);
  if (!note.empty()) SetEdit(L"edt_note", note);
}

void CZTWebContactPanel::OnServiceInfoResult(bool success, std::vector<std::wstring> list) {
  // A short answer is padded to five entries next, so the fixed indexes below exist.
  if (!success || list.empty()) return;
  while (list.size() <= 4) list.emplace_back();
  Base64DecodeList(list);
  // Entry 1 is the start of the service, 2 its end, shown in two places, and 3 the charge, shown
  // with its currency word.
  m_fields.serviceEnd = list[2];
  m_fields.serviceCharge = list[3];
  SetEdit(L"text_servicedue", list[2]);
  SetEdit(L"text_starttime", list[1]);
  SetEdit(L"text_endtime", list[2]);
  SetEdit(L"text_servicecharge", list[3] + Text(L"SupportChatWithWebDlg", L"service_charge", L"元"));
}

// Saves even when the text is empty, then with the id already known. OnCrmUserKey sets the same
// field without saving.
void CZTWebContactPanel::OnCrmUserId(const std::wstring& text) {
  if (!text.empty()) m_fields.crmContactId = text;
  Save(true);
}

void CZTWebContactPanel::OnContactUpdateResult(bool success, const std::vector<std::wstring>& list) {
  if (success) {
    if (m_owner) {
      // After a successful save the contact is looked up again by its mobile number.
      m_owner->LookUpContact(m_visitorId, L"MobilePhone", m_fields.mobile, L"0", m_fields.crmKey, m_fields.name,
                             m_fields.note);
    }
    return;
  }
  if (!m_owner) return;
  m_owner->ShowMessage(list.empty() ? Text(L"CZTSupportChatWithWebDlg", L"", L"更新用户信息失败")
                                    : Text(L"CZTSupportChatWithWebDlg", L"", list[0].c_str()));
}

void CZTWebContactPanel::OnCompanySearchResult(bool flag, const std::vector<std::wstring>& list) {
  if (m_search) m_search->OnSearchResult(flag, list);
}

void CZTWebContactPanel::OnCompanyAdded(bool flag, const std::vector<std::wstring>& list) {
  if (CrmContacts()) {
    if (!flag || list.size() < 2) return;
    // OnCompanySelected sent the CRM company id as the name, and the answer returns it in entry 1.
    // Only an answer to the latest choice binds; one for an earlier choice does not match
    // m_crmCompanyId.
    if (Base64ToWStr(list[1]) == m_crmCompanyId) {
      m_fields.companyId = list[0];
      m_fields.crmKey = m_crmCompanyId;
      m_fields.companyName = m_crmCompanyName;
      if (m_owner) m_owner->BindingUser(m_fields.companyId, m_visitorId, L"");
    }
  }
  if (m_search) m_search->OnAddCompanyResult(flag, list);
}

void CZTWebContactPanel::OnCompanyBound() {
  // The name was left in m_fields by OnCompanyChosen or OnCompanyAdded.
  ShowCompany(m_fields.companyName);
  if (m_owner) m_owner->ShowTimeInfo(m_visitorId, m_fields.companyId);
}

void CZTWebContactPanel::OnTicketCreated(const std::vector<std::wstring>& list) {
  ShowControl(L"label_loadingticket", false);
  ShowControl(L"gif_loadticket", false);
  // An empty list means that no ticket was made. The create controls hidden by StartTicketCreation
  // come back so that the agent can try again.
  if (list.empty()) {
    ShowControl(L"btn_createticket", true);
    ShowControl(L"png_createticket", true);
    if (m_owner) m_owner->ShowMessage(Text(L"SupportChatWithWebDlg", L"CreateTicketFail", L"创建工单失败"));
    return;
  }
  m_hasTicket = true;
  m_fields.ticketId = list[0];
  if (CControlUI* open = Find(L"btn_openticket")) {
    open->SetText((Text(L"SupportChatWithWebDlg", L"CurTicket", L"当前工单: #") + m_fields.ticketId).c_str());
    open->SetVisible(true);
  }
}

// The kind selects the step. 0 refreshes the panel from the record of the known key, 1 matches a
// record's contacts by mobile, and 2 completes a binding with the record's company id. A record
// with another key is ignored for 0 and 2.
void CZTWebContactPanel::OnContactChanged(const ZTWebContactRecord* record, int kind) {
  if (kind == 0) {
    if (!record || record->key != m_fields.crmKey) return;
    if (!record->companyName.empty()) {
      ShowCompany(record->companyName);
      m_fields.companyName = record->companyName;
    }
    if (m_owner) m_owner->ShowTimeInfo(m_visitorId, m_fields.companyId);
    if (m_fields.crmContactId.empty()) return;
    for (const auto& contact : record->contacts) {
      // The contact with the stored id replaces name, mobile and note, even with empty values; the
      // search ends there.
      if (contact.id != m_fields.crmContactId) continue;
      m_fields.name = contact.name;
      m_fields.mobile = contact.mobile;
      m_fields.note = contact.note;
      SetEdit(L"edit_name", contact.name);
      SetEdit(L"edit_phone", contact.mobile);
      SetEdit(L"edt_note", contact.note);
      break;
    }
    return;
  }
  if (kind == 1) {
    // Without a record the panel's own values are announced under the known CRM key.
    if (!record) {
      if (!m_fields.crmKey.empty() && m_owner) {
        m_owner->NotifyContactChange(m_fields.crmKey, m_fields.crmContactId, m_fields.name, m_fields.mobile);
      }
      return;
    }
    for (const auto& contact : record->contacts) {
      if (contact.mobile != m_fields.mobile) continue;
      // Fills gaps only: a value the panel already has wins over the record's.
      const auto fill = [&](std::wstring& field, const std::wstring& value, const wchar_t* edit) {
        if (!field.empty() || value.empty()) return;
        field = value;
        SetEdit(edit, value);
      };
      fill(m_fields.name, contact.name, L"edit_name");
      fill(m_fields.mobile, contact.mobile, L"edit_phone");
      fill(m_fields.note, contact.note, L"edt_note");
      if (!contact.id.empty()) m_fields.crmContactId = contact.id;
      // No company yet: the record's key and name are kept and the record is queried. The company
      // id is still missing, and kind 2 supplies it and binds the visitor.
      if (m_fields.companyId.empty()) {
        m_fields.crmKey = record->key;
        m_fields.companyName = record->companyName;
        if (m_owner) m_owner->QueryContacts({record->key}, 1, 2);
      } else if (m_fields.crmKey != record->key && m_owner) {
        m_owner->BindingUser(m_fields.companyId, m_visitorId, L"");
      }
      if (CrmContacts() && m_owner) {
        m_owner->NotifyContactChange(m_fields.crmKey, m_fields.crmContactId, m_fields.name, m_fields.mobile);
      }
      Save(true);
    }
    return;
  }
  if (kind == 2) {
    if (!record || record->key != m_fields.crmKey || !m_owner) return;
    if (record->companyId.empty()) return;
    // The company id must be in m_fields before Save, which sends it.
    m_fields.companyId = record->companyId;
    m_owner->BindingUser(m_fields.companyId, m_visitorId, L"");
    Save(true);
  }
}

void CZTWebContactPanel::OnCrmUserKey(const std::wstring& text) {
  if (!text.empty()) m_fields.crmContactId = text;
}

// ---- What the agent does ----------------------------------------------------------------

void CZTWebContactPanel::OnContactEdited(const std::wstring& name) {
  // The phone is handled alone because its save differs. From "" to "138" it saves without CRM
  // ids; from "138" to "" it saves with them and, in CRM mode, announces the change.
  if (name == L"edit_phone") {
    const std::wstring mobile = EditText(L"edit_phone");
    if (mobile == m_fields.mobile) return;
    const std::wstring old = m_fields.mobile;
    m_fields.mobile = mobile;
    // The two numbers differ here, so this holds for every change except emptying a stored one.
    if (!mobile.empty() || old.empty()) {
      Save(false);
      return;
    }
    // The agent emptied a stored mobile: the CRM ids go with the save.
    Save(true);
    if (CrmContacts() && m_owner) {
      m_owner->NotifyContactChange(m_fields.crmKey, m_fields.crmContactId, m_fields.name, m_fields.mobile);
    }
    return;
  }
  const std::wstring nameText = EditText(L"edit_name");
  const std::wstring mobile = EditText(L"edit_phone");
  const std::wstring fixed = EditText(L"edit_fixnumber");
  const std::wstring note = EditText(L"edt_note");
  // The mobile is left out of this test because its own edit is handled above.
  if (nameText == m_fields.name && fixed == m_fields.fixedPhone && note == m_fields.note) return;
  // A change of letter case alone, such as "anna" to "Anna", is not saved, and m_fields keeps the
  // old spelling.
  if (EqualNoCase(nameText, m_fields.name) && EqualNoCase(mobile, m_fields.mobile) &&
      EqualNoCase(fixed, m_fields.fixedPhone) && EqualNoCase(note, m_fields.note)) {
    return;
  }
  m_fields.name = nameText;
  m_fields.mobile = mobile;
  m_fields.fixedPhone = fixed;
  m_fields.note = note;
  Save(true);
}

// The result tells the caller whether the panel took the notification. Focus loss matters for the
// four edits, clicks for three controls.
bool CZTWebContactPanel::Notify(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (msg.sType == L"killfocus") {
    if (name == L"edit_phone" || name == L"edit_name" || name == L"edit_fixnumber" || name == L"edt_note") {
      OnContactEdited(name);
      return true;
    }
    return false;
  }
  if (msg.sType != L"click") return false;
  if (name == L"btn_bind") {
    OpenCompanyBinding();
    return true;
  }
  if (name == L"text_company") {
    // A bound company cannot be changed here: the click then brings only a message.
    if (m_fields.companyId.empty()) return OpenCompanyBinding();
    if (m_owner) {
      m_owner->ShowMessage(Text(L"SupportChatDlg", L"text_company",
                                L"公司已经绑定，不能修改，如需修改，请登录后台后修改公司信息"));
    }
    return false;
  }
  if (name == L"btn_createticket") {
    StartTicketCreation();
    return true;
  }
  return false;
}

bool CZTWebContactPanel::OpenCompanyBinding() {
  // The right is tested before either dialog is made.
  if (m_profile && m_profile->m_rights.noBindCompany) {
    if (m_owner) m_owner->ShowMessage(Text(L"SupportChatDlg", L"forbid_bind", L"对不起，您没有权限进行该操作！"));
    return false;
  }
  if (CrmContacts()) {
    // The dialog is made once and shown again on later clicks, until OnCrmBindUserDlgClosed
    // deletes it.
    if (!m_crmBind) {
      m_crmBind = new CZTCrmBindUserDlg(this, m_profile);
      if (!m_crmBind->CreateWithStyle(m_window, L"")) {
        WriteLog(L"the CRM bind dialog could not be made", L"ui");
        delete m_crmBind;
        // Back to null so that the next click tries again instead of using a deleted dialog.
        m_crmBind = nullptr;
        return true;
      }
    }
    m_crmBind->CenterWindow();
    m_crmBind->ShowWindow(true);
    return true;
  }
  if (!m_search) {
    if (!Factory()) {
      WriteLog(L"no company search dialog in this program", L"ui");
      return true;
    }
    m_search = Factory()(this);
    if (!m_search) return true;
  }
  m_search->Show(m_window);
  return true;
}

void CZTWebContactPanel::StartTicketCreation() {
  // The waiting state is set before the owner is asked, so that an answer arriving at once can end
  // it. With the create button hidden, a second click cannot ask for another ticket.
  ShowControl(L"btn_createticket", false);
  ShowControl(L"png_createticket", false);
  ShowControl(L"label_loadingticket", true);
  ShowControl(L"gif_loadticket", true);
  if (m_owner) m_owner->CreateTicket(m_visitorId);
}

void CZTWebContactPanel::SwitchInfoButtons(const std::wstring& option) {
  static const std::pair<const wchar_t*, const wchar_t*> kPairs[] = {{L"opt_chat", L"btn_chat"},
                                                                     {L"opt_ticket", L"btn_ticket"},
                                                                     {L"opt_contact", L"btn_contact"},
                                                                     {L"opt_companyinfo", L"btn_companyinfo"}};
  bool known = false;
  // Looks for the option before touching a button: an unknown one must leave them as they are,
  // while the loop below would hide all four. "opt_ticket" shows btn_ticket and hides the other
  // three.
  for (const auto& pair : kPairs) known = known || option == pair.first;
  if (!known) return;
  for (const auto& pair : kPairs) ShowControl(pair.second, option == pair.first);
}

// ---- The dialogs' reports ---------------------------------------------------------------

void CZTWebContactPanel::OnSearchCompany(const std::wstring& name) {
  if (m_owner) m_owner->SearchCompanyName(m_visitorId, AgentCompany(), name, CrmContacts());
}

void CZTWebContactPanel::OnAddCompany(const std::wstring& name, bool showToAll) {
  if (m_owner) m_owner->AddUserCompanyName(m_visitorId, AgentCompany(), name, showToAll);
}

void CZTWebContactPanel::OnCompanyChosen(int, const std::wstring& name, const std::wstring& customerId,
                                         const std::wstring&) {
  if (!m_owner) return;
  // The mobile goes along with this binding; the panel's other BindingUser calls leave it empty.
  m_owner->BindingUser(customerId, m_visitorId, m_fields.mobile);
  m_fields.companyId = customerId;
  m_fields.companyName = name;
}

// The next click on the binding then asks the factory for a new dialog.
void CZTWebContactPanel::OnSearchCompanyClosed() { m_search.reset(); }

void CZTWebContactPanel::OnCrmBindUserDlgClosed() {
  delete m_crmBind;
  m_crmBind = nullptr;
}

void CZTWebContactPanel::OnCompanySelected(const std::wstring& companyId, const std::wstring& companyName) {
  // Stored before the request, because OnCompanyAdded compares the answer with this id and takes
  // the company name from here.
  m_crmCompanyId = companyId;
  m_crmCompanyName = companyName;
  if (m_owner) m_owner->AddUserCompanyName(m_visitorId, AgentCompany(), companyId, true);
}

void CZTWebContactPanel::OnCreateCompany(const std::wstring& companyName, bool showToAll) {
  if (m_owner) m_owner->AddUserCompanyName(m_visitorId, AgentCompany(), companyName, showToAll);
}
