// The dispatch window's remote order form: problem types, the chosen company's ids, the target
// agent of a left message, the check of the customer id and the order handed to the owner.
#include <string>

#include "foundation/CZTLanguage.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "session/CZTClient.h"
#include "ui/main/CZTDispatchDlg.h"
#include "ui/main/ZTSupportInfo.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

// Texts typed into the form are kept to this length: the order travels in one peer datagram.
constexpr size_t kFieldLimit = 512;

// The limit counts wchar_t units, so a text of 600 becomes its first 512; shorter text passes
// unchanged.
std::wstring Limited(const std::wstring& text) { return text.size() > kFieldLimit ? text.substr(0, kFieldLimit) : text; }

// The caller adds the new element to a list or combo, which then holds it. The tag carries a
// problem type's number or a pointer to an agent copy, depending on the list, and 0 where there is
// nothing to carry.
CListLabelElementUI* Item(const std::wstring& text, UINT_PTR tag) {
  auto* item = new CListLabelElementUI;
  item->SetText(text.c_str());
  item->SetToolTip(text.c_str());
  item->SetTag(tag);
  return item;
}

// A missing control reads as empty text, so the callers need no null check of their own.
std::wstring TextOf(CControlUI* control) { return control ? std::wstring(control->GetText()) : std::wstring(); }

}  // namespace

std::wstring CZTDispatchDlg::AgentName(const ZTSupportInfo& agent) {
  return agent.name.empty() ? agent.loginName : agent.name;
}

// The first %s and the first %d are replaced, %% becomes one %, and anything else is copied. The
// name Ann with 3 tasks gives Ann(3个任务) from the default text. OnAgentTyped rebuilds this text to
// recognise an entry the window wrote, so entries must be made by this method.
std::wstring CZTDispatchDlg::AgentEntryText(const ZTSupportInfo& agent, const std::wstring& name) {
  // The language text is filled by hand: it names one text and one number, whatever it holds.
  std::wstring format = CZTLanguage::GetInstance().GetText(kSection, L"task_num", L"%s(%d个任务)");
  std::wstring out;
  bool nameDone = false, countDone = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L's' && !nameDone) {
        out += name;
        nameDone = true;
        ++i;
        continue;
      }
      if (format[i + 1] == L'd' && !countDone) {
        out += std::to_wstring(agent.taskCount);
        countDone = true;
        ++i;
        continue;
      }
      if (format[i + 1] == L'%') {
        out += L'%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

bool CZTDispatchDlg::IsValidId(const std::wstring& id) { return IsClientIdText(id); }

void CZTDispatchDlg::FillProblemTypes() {
  auto* types = FindControlAs<CComboUI>(L"remote_combo_problemtype", L"Combo");
  if (!types) return;
  types->RemoveAll();
  types->Add(Item(Text(L"choose_type", L"请选择问题类型"), 0));
  if (m_profile) {
    for (const CZTClient::ProblemType& type : m_profile->m_problemTypes) {
      // A parentId of 0 marks a top-level type; the others can appear in the second combo.
      if (type.parentId != L"0") continue;
      types->Add(Item(type.name, static_cast<UINT_PTR>(std::wcstoul(type.id.c_str(), nullptr, 10))));
    }
  }
  types->SelectItem(0, false, false);
  // With the prompt selected there is no parent, which leaves the second combo disabled with its
  // own prompt alone.
  FillSecondTypes(types, FindControlAs<CComboUI>(L"remote_combo_secondtype", L"Combo"));
}

void CZTDispatchDlg::FillSecondTypes(CComboUI* types, CComboUI* secondTypes) {
  if (!secondTypes) return;
  secondTypes->RemoveAll();
  secondTypes->Add(Item(Text(L"choose_type", L"请选择问题类型"), 0));
  // Item 0 is the prompt, so a parent exists from index 1 on. A chosen type with tag 12 becomes
  // the text 12 and matches the entries whose parentId is 12.
  if (types && types->GetCurSel() > 0 && m_profile) {
    CControlUI* chosen = types->GetItemAt(types->GetCurSel());
    const std::wstring parent = chosen ? std::to_wstring(chosen->GetTag()) : std::wstring();
    for (const CZTClient::ProblemType& type : m_profile->m_problemTypes) {
      if (type.parentId == parent) {
        secondTypes->Add(Item(type.name, static_cast<UINT_PTR>(std::wcstoul(type.id.c_str(), nullptr, 10))));
      }
    }
  }
  // A count below 2 means just the prompt, so there is nothing to choose.
  if (secondTypes->GetCount() < 2) {
    secondTypes->SetEnabled(false);
  } else {
    secondTypes->SetEnabled(true);
    secondTypes->SelectItem(0, false, false);
  }
}

void CZTDispatchDlg::FillRemoteAgents() {
  auto* combo = FindControlAs<CComboUI>(L"remote_combo_support", L"Combo");
  if (!combo || m_remoteAgents.empty()) return;
  for (ZTSupportInfo* agent : m_remoteAgents) {
    if (agent) combo->Add(Item(AgentEntryText(*agent, AgentName(*agent)), reinterpret_cast<UINT_PTR>(agent)));
  }
  if (combo->GetCount() == 0) return;
  combo->SetVisible(true);
  combo->SelectItem(0, false, false);
  // The first agent is copied into the edit at once, so an order can be committed without touching
  // the combo.
  OnAgentFromCombo(L"remote_edit_support", combo);
}

void CZTDispatchDlg::OnAgentFromCombo(const wchar_t* editName, CComboUI* combo) {
  CControlUI* edit = FindControl(editName);
  if (!edit || !combo || combo->GetCurSel() < 0) return;
  CControlUI* item = combo->GetItemAt(combo->GetCurSel());
  auto* agent = item ? reinterpret_cast<ZTSupportInfo*>(item->GetTag()) : nullptr;
  if (!agent) return;
  const std::wstring text = AgentEntryText(*agent, AgentName(*agent));
  edit->SetText(text.c_str());
  edit->SetToolTip(text.c_str());
  // The tag, not the text, is the target that CommitRemoteOrder reads. The pointer refers to a
  // copy held in m_agentCopies.
  edit->SetTag(reinterpret_cast<UINT_PTR>(agent));
}

void CZTDispatchDlg::OnAgentFromList(const wchar_t* editName, CListUI* list) {
  CControlUI* edit = FindControl(editName);
  if (!edit || !list) return;
  const int selected = list->GetCurSel();
  CControlUI* element = selected >= 0 ? list->GetItemAt(selected) : nullptr;
  auto* agent = element ? reinterpret_cast<ZTSupportInfo*>(element->GetTag()) : nullptr;
  if (!agent) return;
  const std::wstring text = AgentEntryText(*agent, AgentName(*agent));
  edit->SetText(text.c_str());
  edit->SetToolTip(text.c_str());
  edit->SetTag(reinterpret_cast<UINT_PTR>(agent));
  list->SetVisible(false);
}

void CZTDispatchDlg::OnAgentTyped(const std::wstring& editName) {
  const bool remote = EqualNoCase(editName, L"remote_edit_support");
  CControlUI* edit = FindControl(editName.c_str());
  auto* list = FindControlAs<CListUI>(remote ? L"remote_support_list" : L"visit_support_list", L"List");
  if (!edit || !list) return;
  const std::wstring text = edit->GetText();
  if (text.empty()) {
    list->SetVisible(false);
    return;
  }
  // A text the window wrote itself for a chosen agent is no search.
  if (edit->GetTag() != 0) {
    auto* chosen = reinterpret_cast<ZTSupportInfo*>(edit->GetTag());
    if (text == AgentEntryText(*chosen, AgentName(*chosen))) return;
  }
  list->RemoveAll();
  FilterAgentList(remote ? m_remoteAgents : m_visitAgents, text, list, remote ? 0 : 1);
  // Typed text is no choice yet: with the tag at 0, CommitRemoteOrder asks for an agent until one
  // is picked.
  edit->SetTag(0);
}

void CZTDispatchDlg::FilterAgentList(const std::vector<ZTSupportInfo*>& agents, const std::wstring& text,
                                     CListUI* list, int kind) {
  if (!list) return;
  int count = 0;
  for (ZTSupportInfo* agent : agents) {
    if (!agent) continue;
    std::wstring candidate;
    // The login name is searched just for agents without a name; an agent whose name does not
    // contain the text is skipped even if the login name would match. The comparison is
    // case-sensitive.
    if (!agent->name.empty()) {
      if (agent->name.find(text) != std::wstring::npos) candidate = agent->name;
    } else if (!agent->loginName.empty() && agent->loginName.find(text) != std::wstring::npos) {
      candidate = agent->loginName;
    }
    if (candidate.empty()) continue;
    list->Add(Item(AgentEntryText(*agent, candidate), reinterpret_cast<UINT_PTR>(agent)));
    ++count;
  }
  if (count == 0) {
    list->SetVisible(false);
    return;
  }
  // Each row counts 25, plus 8 for the whole list, up to a cap. Remote: 4 matches give 108, 5 give
  // 110. Visit: 2 give 58 and 3 give 70, but for a left message 1 gives 33 and 2 give 47.
  const int natural = 25 * count;
  int height = natural + 8;
  if (kind == 0 && natural > 110) {
    height = 110;
  } else if (kind == 1 && m_mode != kForLeftMessage && natural > 70) {
    height = 70;
  } else if (kind == 1 && m_mode == kForLeftMessage && natural >= 48) {
    height = 47;
  }
  list->SetFixedHeight(height);
  list->NeedUpdate();
  list->SetVisible(true);
}

void CZTDispatchDlg::OnCompanyFound(const std::vector<ZTCustomerInfo*>* contacts, int tag) {
  if (!contacts || tag != 0) return;
  auto* ids = FindControlAs<CComboUI>(L"remote_combo_ID", L"Combo");
  // The details are copied into m_contactOfId, so the contacts are not needed after the call. Old
  // entries go first, even without a combo to fill.
  m_contactOfId.clear();
  if (!ids) return;
  ids->RemoveAll();
  for (const ZTCustomerInfo* contact : *contacts) {
    if (!contact) continue;
    for (const auto& [id, note] : contact->uniqueIds) {
      if (id.empty()) continue;
      ids->Add(Item(id, 0));
      // An id found twice is listed twice, but the map keeps the details of the last one.
      m_contactOfId[id] = ContactOfId{note, contact->contactName, contact->phone};
    }
  }
  CControlUI* edit = FindControl(L"remote_edit_ID");
  // The first id is chosen for the user when the edit is still empty; an id already entered is
  // kept.
  if (edit && TextOf(edit).empty() && ids->GetCount() > 0) {
    ids->SelectItem(0, false, false);
    OnIdChosen();
  }
}

void CZTDispatchDlg::OnIdChosen() {
  auto* ids = FindControlAs<CComboUI>(L"remote_combo_ID", L"Combo");
  if (!ids || ids->GetCurSel() < 0) return;
  const std::wstring id = TextOf(ids->GetItemAt(ids->GetCurSel()));
  // The id is written before the lookup, so it reaches the edit even if no details are known for
  // it. With details, the three fields are overwritten, also with empty text.
  if (CControlUI* edit = FindControl(L"remote_edit_ID")) edit->SetText(id.c_str());
  auto found = m_contactOfId.find(id);
  if (found == m_contactOfId.end()) return;
  if (CControlUI* computer = FindControl(L"remote_edit_computer")) computer->SetText(found->second.note.c_str());
  if (CControlUI* person = FindControl(L"remote_edit_contact_person")) person->SetText(found->second.contactName.c_str());
  if (CControlUI* phone = FindControl(L"remote_edit_contact_phone")) phone->SetText(found->second.phone.c_str());
}

// Besides checking, this fills m_order from the form, and it does so after the id has passed, so a
// refused id changes nothing in the order. CommitRemoteOrder adds the target, sender and company
// afterwards.
bool CZTDispatchDlg::ValidateRemoteOrder() {
  const std::wstring text = TextOf(FindControl(L"remote_edit_ID"));
  std::wstring customer = text, proxy;
  bool valid = !text.empty();
  const size_t dash = text.find(L'-');
  if (valid && dash != std::wstring::npos) {
    // Text up to the first dash is the proxy id, the rest the customer id: 123-456 gives proxy 123
    // and customer 456, and both must be valid. Without a dash the whole text is the customer id
    // and the proxy stays empty.
    proxy = text.substr(0, dash);
    customer = text.substr(dash + 1);
    valid = IsValidId(proxy);
  }
  valid = valid && IsValidId(customer);
  if (!valid) {
    ShowMessageBox(Text(L"unique_id_error", L"托尔万ID格式错误"), m_hWnd, nullptr, 0);
    return false;
  }
  m_order.Set(ZTOrderInfo::kCustomerUniqueId, customer);
  m_order.Set(ZTOrderInfo::kProxyUniqueId, proxy);
  if (m_profile) m_order.Set(ZTOrderInfo::kVendorId, m_profile->company_id);
  const struct {
    const wchar_t* control;
    int field;
  } edits[] = {{L"remote_edit_computer", ZTOrderInfo::kComputerName},
               {L"remote_edit_contact_person", ZTOrderInfo::kContactPerson},
               {L"remote_edit_contact_phone", ZTOrderInfo::kContactPhone}};
  for (const auto& edit : edits) {
    const std::wstring value = Limited(TextOf(FindControl(edit.control)));
    if (!value.empty()) m_order.Set(edit.field, value);
  }
  auto takeType = [&](const wchar_t* comboName, int idField, int nameField) {
    auto* combo = FindControlAs<CComboUI>(comboName, L"Combo");
    // Index 0 is the prompt and -1 no selection; neither puts a type in the order.
    if (!combo || combo->GetCurSel() <= 0) return;
    CControlUI* item = combo->GetItemAt(combo->GetCurSel());
    if (!item) return;
    m_order.Set(idField, std::to_wstring(item->GetTag()));
    m_order.Set(nameField, std::wstring(item->GetText()));
  };
  takeType(L"remote_combo_problemtype", ZTOrderInfo::kProblemId, ZTOrderInfo::kProblemType);
  takeType(L"remote_combo_secondtype", ZTOrderInfo::kSecondProblemId, ZTOrderInfo::kSecondProblemType);
  m_order.Set(ZTOrderInfo::kProblem, Limited(TextOf(FindControl(L"remote_edit_problem"))));
  m_order.number = 0;
  return true;
}

void CZTDispatchDlg::CommitRemoteOrder() {
  if (!ValidateRemoteOrder()) return;
  ZTSupportInfo* target = nullptr;
  if (m_mode == kForLeftMessage) {
    CControlUI* edit = FindControl(L"remote_edit_support");
    target = edit ? reinterpret_cast<ZTSupportInfo*>(edit->GetTag()) : nullptr;
    if (!target) {
      CreateMessageBox(Text(L"dispatch_support", L"请选择要派给的客服"), m_hWnd, nullptr, 0);
      return;
    }
    if (!target->IsOnline()) m_order.SetTargetOffline(1);
  } else {
    // m_agent is null unless SetForAgent was given an agent; the target fields are then left out.
    target = m_agent;
  }
  if (target) {
    m_order.Set(ZTOrderInfo::kTargetSupportId, target->uid);
    m_order.Set(ZTOrderInfo::kTargetSupportName, AgentName(*target));
  }
  if (m_profile) {
    m_order.Set(ZTOrderInfo::kDispatchSupportId, m_profile->client_id);
    const std::wstring display = m_profile->real_name.empty() ? m_profile->login_name : m_profile->real_name;
    m_order.Set(ZTOrderInfo::kDispatchSupportName, display);
  }
  m_order.Set(ZTOrderInfo::kDispatchTime, GetNowText(true));
  m_order.Set(ZTOrderInfo::kCustomerCompanyId, m_companyId);
  m_order.Set(ZTOrderInfo::kCompanyName, m_companyName);
  // OnDispatchOrder takes the order by value, so the owner's copy does not depend on this window,
  // which is closed right after.
  if (m_owner) m_owner->OnDispatchOrder(m_order, m_mode == kForLeftMessage);
  Close(1);
}
