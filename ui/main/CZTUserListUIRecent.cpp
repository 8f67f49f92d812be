// The recent customers of the contacts page ("_temp_contacter_list") and the actions the contact
// and recent menus share: the recent menu, the CRM page of a customer and its chat records.
#include <mutex>
#include <set>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/encoding_helpers.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "ui/main/CZTUserListUI.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kLogTag = L"ui";
constexpr const wchar_t* kRecentRowFile = L"temp_user_list_item.xml";
// Customer id, last agent, last service, phone, contact, computer, group id, proxy id, company,
// power-on flag, check value, router id, MAC address.
constexpr size_t kRecentPieces = 13;

// Guards g_chatRecordOpener, which is written in SetChatRecordOpener and read in ShowChatRecord.
std::mutex g_openerLock;
CZTUserListUI::ChatRecordOpener g_chatRecordOpener = nullptr;

// A text from a reply, for a label that reads markup (as the group rows show theirs).
std::wstring AsText(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    out += c;
    // A zero-width space after each opening character keeps it from starting a tag, so "a<b" still
    // shows as "a<b". The result is longer than the input and is meant for display, not for
    // comparing or storing ids.
    if (c == L'<' || c == L'{') out += L'\u200B';
  }
  return out;
}

}  // namespace

// The opener is one value for the whole program, so a later call replaces the earlier one, and
// null makes ShowChatRecord log and return.
void CZTUserListUI::SetChatRecordOpener(ChatRecordOpener opener) {
  std::lock_guard<std::mutex> guard(g_openerLock);
  g_chatRecordOpener = opener;
}

// A negative count means the query failed. It is logged and then treated like zero, so the menu
// entry is just disabled.
bool CZTUserListUI::HasChatLines(CZTChatRecord* store, const std::wstring& account, const std::wstring& customerId) {
  if (!store || customerId.empty()) return false;
  std::wstring error;
  const int count = store->CountRecords(account, customerId, error);
  if (count < 0) WriteLog(L"chat records of a customer cannot be counted: " + error, kLogTag);
  return count > 0;
}

// ---- menus ----

bool CZTUserListUI::BuildRecentMenu(CZTChatRecord* store, const std::wstring& account, bool online, bool showDetail,
                                    std::vector<ZTMenuItemInfo>& entries, std::vector<ZTMenuItemInfo>& submenu,
                                    bool canConnect) const {
  // Without a selected recent customer nothing is appended and the result is false, so the caller
  // has no menu to show.
  if (!m_recentList) return false;
  ZTCustomerInfo* customer = GetSelectedRecent();
  if (!customer) return false;
  auto add = [&entries, this](int id, const wchar_t* key, const wchar_t* text, const wchar_t* icon, bool enabled) {
    ZTMenuItemInfo item(id, Text(key, text));
    if (icon) item.icon = icon;
    item.enabled = enabled;
    entries.push_back(item);
  };
  add(kMenuConnect, L"connect", L"连     接", L"user_workingon.png", online && canConnect);
  // Waking the computer depends on the record's own power-on flag and not on the online state,
  // unlike connect, view and add.
  add(kMenuRemoteBoot, L"remote_boot", L"远程开机", nullptr, customer->powerOn);
  add(kMenuView, L"view", L"查     看", nullptr, online);
  if (showDetail) add(kMenuDetail, L"detail", L"详细信息", nullptr, true);
  add(kMenuChatRecord, L"chat_record", L"聊天记录", nullptr, HasChatLines(store, account, customer->customerId));
  int position = 0;
  for (CZTGroup* group : m_groups) {
    // The position also counts hidden groups, so an entry's id minus kMenuFirstGroup is the index
    // in m_groups. With a hidden group at index 1, the visible ones at 0 and 2 get kMenuFirstGroup
    // + 0 and + 2.
    if (!group->hiddenGroup) submenu.push_back(ZTMenuItemInfo(kMenuFirstGroup + position, group->groupName));
    ++position;
  }
  add(kMenuAddUser, L"add_user", L"添加联系人至", nullptr, online);
  // This must directly follow the add call above, because back() has to be the add-user entry. It
  // keeps a pointer to the caller's vector, so submenu has to live as long as entries is used.
  entries.back().submenu = &submenu;
  entries.back().submenuWidth = 120;
  return true;
}

// The listKind matters only when the action does not come from the recent list. The result is null
// when nothing suitable is selected, and both callers test for that.
ZTCustomerInfo* CZTUserListUI::FindActionCustomer(bool fromRecent, int listKind) const {
  if (fromRecent) return GetSelectedRecent();
  CControlUI* row = nullptr;
  CZTGroup* group = nullptr;
  ZTCustomerInfo* customer = nullptr;
  return GetSelected(listKind, row, group, customer) ? customer : nullptr;
}

void CZTUserListUI::OpenCrmCustomerPage(bool fromRecent, int listKind) {
  ZTCustomerInfo* customer = FindActionCustomer(fromRecent, listKind);
  if (!customer) return;
  const std::wstring page = CZTOEM::GetInstance().GetValue(L"crm_user_url", L"");
  // An empty crm_user_url setting means there is no customer page, and the action ends silently.
  if (page.empty()) return;
  // The id goes into the address encoded, so that it stays one query value.
  OpenUrlInBrowser(page + L"?unique_id=" + UrlEncodeW(customer->customerId));
}

void CZTUserListUI::ShowChatRecord(CZTChatRecord* store, const std::wstring& account, const std::wstring& name,
                                   bool fromRecent, int listKind) {
  ZTCustomerInfo* customer = FindActionCustomer(fromRecent, listKind);
  if (!customer) return;
  std::wstring peer = customer->customerId;
  // In lists other than the contacts, a customer with unique ids is looked up in the chat records
  // under the first of them. Recent customers and contacts use the customer id.
  if (!fromRecent && listKind != kContacts && !customer->uniqueIds.empty()) peer = customer->uniqueIds.begin()->first;
  ChatRecordOpener opener;
  {
    // The lock covers only the copying of the pointer. The opener runs after it is released, so it
    // may itself call SetChatRecordOpener without blocking on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(g_openerLock);
    opener = g_chatRecordOpener;
  }
  if (!opener) {
    WriteLog(L"no window shows chat records in this program", kLogTag);
    return;
  }
  opener(m_mainWindow, store, account, peer, name, customer->GetTitle());
}

// ---- recent customers ----

ZTCustomerInfo* CZTUserListUI::GetSelectedRecent() const {
  if (!m_recentList || m_recentList->GetCurSel() < 0) return nullptr;
  CControlUI* row = m_recentList->GetItemAt(m_recentList->GetCurSel());
  if (!row || row->GetTag() == 0) return nullptr;
  // Only a tag that is one of the records is followed.
  for (ZTCustomerInfo* customer : m_recent) {
    if (reinterpret_cast<UINT_PTR>(customer) == row->GetTag()) return customer;
  }
  return nullptr;
}

ZTCustomerInfo* CZTUserListUI::FindRecent(const std::wstring& customerId) const {
  for (ZTCustomerInfo* customer : m_recent) {
    if (customer->customerId == customerId) return customer;
  }
  return nullptr;
}

// Reads the customer straight through each row's tag, so every tagged row must point to a living
// record. Rows are therefore removed before their records are deleted.
CControlUI* CZTUserListUI::FindRecentRow(const std::wstring& customerId) const {
  if (!m_recentList) return nullptr;
  for (int i = 0; i < m_recentList->GetCount(); ++i) {
    CControlUI* row = m_recentList->GetItemAt(i);
    if (!row || row->GetTag() == 0) return nullptr;
    const auto* customer = reinterpret_cast<const ZTCustomerInfo*>(row->GetTag());
    if (customer->customerId == customerId) return row;
  }
  return nullptr;
}

void CZTUserListUI::ClearRecent() {
  // The rows go first because their tags point to the records deleted on the next line.
  if (m_recentList) m_recentList->RemoveAll();
  for (ZTCustomerInfo* customer : m_recent) delete customer;
  m_recent.clear();
}

void CZTUserListUI::UpdateRecentTip() {
  if (!m_recentList) return;
  // The count goes into the language text by replacement: the text is never a format.
  std::wstring tip = Text(L"recent_record_tip", L"以下是最近%d条远程记录");
  // The number comes from the rows in the list, so this has to run after rows are added or
  // removed. With 3 rows, "%d" becomes "3"; a translation without "%d" is shown unchanged.
  const size_t at = tip.find(L"%d");
  if (at != std::wstring::npos) tip.replace(at, 2, std::to_wstring(m_recentList->GetCount()));
  if (CControlUI* label = Find(L"text_recent_tip1")) label->SetText(tip.c_str());
  SetVisibleIf(L"ver_tip", true);
}

void CZTUserListUI::FillRecentRow(CControlUI* row, const ZTCustomerInfo& customer) {
  auto set = [this, row](const wchar_t* name, const std::wstring& text, bool tip) {
    CControlUI* label = m_paintManager->FindSubControlByName(row, name);
    if (!label) return;
    label->SetText(text.c_str());
    if (tip) label->SetToolTip(text.c_str());
  };
  if (CControlUI* id = m_paintManager->FindSubControlByName(row, L"user_ID")) {
    // Markup is switched on for the power-on icon placed before the id, which is why the id passes
    // through AsText.
    if (auto* label = static_cast<CLabelUI*>(id->GetInterface(L"Label"))) label->SetShowHtml(true);
    id->SetText(((customer.powerOn ? L"<i remote_boot.png> " : L"") + AsText(customer.customerId)).c_str());
    // The tag keeps the address of the record passed in, so the caller must pass the stored record
    // and not a temporary copy.
    id->SetTag(reinterpret_cast<UINT_PTR>(&customer));
  }
  set(L"user_company", customer.companyName, true);
  set(L"user_computer_name", customer.computerName, true);
  set(L"user_phone", customer.phone, true);
  const std::wstring& t = customer.lastServiceTime;
  // Cuts the first five characters and the last three: "2024-03-05 14:07:09" has 19, so substr(5,
  // 11) gives "03-05 14:07". A text of 8 characters or fewer clears the label, and an empty one
  // leaves it untouched.
  if (!t.empty()) set(L"user_last_servicetime", t.size() > 8 ? t.substr(5, t.size() - 8) : std::wstring(), false);
}

void CZTUserListUI::AddRecentRow(ZTCustomerInfo* customer, bool atTop) {
  if (!m_recentList || !customer) return;
  // The first row loads the layout file; later rows are built from the markup the builder already
  // holds.
  CControlUI* row = m_recentBuilder.HasMarkup()
                        ? m_recentBuilder.Create(nullptr, m_paintManager)
                        : m_recentBuilder.Create(kRecentRowFile, nullptr, nullptr, m_paintManager);
  if (!row) return;
  row->SetFixedHeight(kRowHeight);
  row->SetTag(reinterpret_cast<UINT_PTR>(customer));
  const bool added = atTop ? m_recentList->AddAt(row, 0) : m_recentList->Add(row);
  // A row the list did not take still belongs to this method and is deleted here. The customer
  // record stays with the caller.
  if (!added) {
    delete row;
    return;
  }
  customer->rowControl = row;
  FillRecentRow(row, *customer);
}

void CZTUserListUI::OnRecentLoaded(bool success, const std::vector<std::wstring>& rows) {
  // With nothing to show, only the tip is refreshed; the list is not made visible and nothing is
  // saved.
  if (!success || rows.empty()) {
    UpdateRecentTip();
    return;
  }
  const bool crm = m_agent && m_agent->m_crmMode != 0;
  std::set<std::wstring> crmCompanies;
  for (const std::wstring& text : rows) {
    std::vector<std::wstring> pieces;
    // Splitting comes before decoding because Base64 text contains no colon, while a decoded value
    // such as a time may. Rows with fewer than 13 pieces are skipped, and extra pieces are
    // ignored.
    SplitWStr(text, L':', pieces);
    if (pieces.size() < kRecentPieces) continue;
    Base64DecodeList(pieces);
    auto* customer = new ZTCustomerInfo;
    customer->customerId = pieces[0];
    customer->lastAgent = pieces[1];
    customer->lastServiceTime = pieces[2];
    customer->phone = pieces[3];
    (crm ? customer->crmContactId : customer->contactName) = pieces[4];
    customer->computerName = pieces[5];
    customer->groupId = pieces[6];
    // The reply carries only the group id; the name is filled in from the loaded groups and stays
    // unset when the id is unknown.
    if (CZTGroup* group = FindGroupById(customer->groupId)) customer->groupName = group->groupName;
    customer->proxyId = pieces[7];
    (crm ? customer->companyId : customer->companyName) = pieces[8];
    customer->powerOn = pieces[9] == L"1";
    customer->powerOnCheck = pieces[10];
    customer->routerId = pieces[11];
    // The MAC address gets a Base64 decoding of its own, after the one applied to the whole list.
    customer->macAddress = Base64ToWStr(pieces[12]);
    if (crm && !pieces[8].empty()) crmCompanies.insert(pieces[8]);
    m_recent.push_back(customer);
    AddRecentRow(customer, false);
  }
  if (!crmCompanies.empty()) {
    // The CRM names of the companies are asked for by the company part of the contacts.
    WriteLog(L"recent customers name " + std::to_wstring(crmCompanies.size()) + L" CRM companies", kLogTag);
  }
  UpdateRecentTip();
  if (m_recentList) m_recentList->SetVisible(true);
  // In CRM mode pieces 4 and 8 went into the CRM contact and company ids instead of the names, and
  // the records are not handed to the owner for saving.
  if (!crm && m_owner) m_owner->SaveRecentContacts(m_recent);
}

// Moves a known customer to the top with a new service time, or creates a record for a new one, so
// that a customer does not appear twice.
void CZTUserListUI::OnCustomerConnected(const std::wstring& customerId) {
  if (customerId.empty()) return;
  if (ZTCustomerInfo* known = FindRecent(customerId)) {
    if (CControlUI* row = FindRecentRow(customerId); row && m_recentList) m_recentList->Remove(row);
    // Cleared before the new row is made, since AddRecentRow sets it only on success and the old
    // pointer would otherwise remain.
    known->rowControl = nullptr;
    known->lastServiceTime = GetNowText(true);
    AddRecentRow(known, true);
  } else {
    auto* customer = new ZTCustomerInfo;
    if (const ZTCustomerInfo* inGroup = FindCustomerInGroups(customerId)) {
      *customer = *inGroup;
      // The copied pointers refer to the row in the contacts, which does not belong to this new
      // record.
      customer->row = nullptr;
      customer->rowControl = nullptr;
    } else {
      WriteLog(L"self not find", kLogTag);
      WriteLog(L"Create New", kLogTag);
      if (CZTGroup* ungrouped = GetUngroupedGroup()) customer->groupId = ungrouped->groupId;
      customer->customerId = customerId;
    }
    customer->lastServiceTime = GetNowText(true);
    AddRecentRow(customer, true);
    // The record goes to the end of m_recent although its row is at the top. List positions and
    // m_recent indexes therefore differ, and rows are matched to records by tag.
    m_recent.push_back(customer);
  }
  UpdateRecentTip();
  if (m_recentList) m_recentList->SetVisible(true);
}

// On false, added and oldGroupId are left as they were, so the caller may read them only after
// true.
bool CZTUserListUI::AddRecentToGroup(CZTGroup* target, ZTCustomerInfo*& added, std::wstring& oldGroupId) {
  ZTCustomerInfo* customer = GetSelectedRecent();
  CZTGroup* ungrouped = GetUngroupedGroup();
  if (!customer || !ungrouped || !target) return false;
  // Only a customer with no group id or with that of the ungrouped group can be added. Any other
  // is reported with its current group's name, or an empty name if that group is not found.
  if (!customer->groupId.empty() && customer->groupId != ungrouped->groupId) {
    CZTGroup* current = FindGroupById(customer->groupId);
    if (m_owner) m_owner->ShowAlreadyInGroup(current ? current->groupName : std::wstring());
    return false;
  }
  // Saved before the record's group id is overwritten below.
  oldGroupId = customer->groupId;
  // The group receives a separate object, because ClearRecent deletes the records of the recent
  // list.
  auto* copy = new ZTCustomerInfo(*customer);
  copy->row = nullptr;
  copy->rowControl = nullptr;
  copy->groupId = target->groupId;
  copy->groupName = target->groupName;
  target->customers.push_back(copy);
  m_knownCustomers.insert(copy->customerId);
  // The recent record takes the new group too, so a second attempt to add it stops at the check
  // above.
  customer->groupId = target->groupId;
  customer->groupName = target->groupName;
  AddCustomerRow(copy, target);
  // An expanded group is closed and reopened after its new row is in place; a collapsed one stays
  // collapsed.
  if (m_contacts && target->groupNode && target->groupNode->expanded) {
    m_contacts->SetNodeExpanded(target->groupNode, false);
    m_contacts->SetNodeExpanded(target->groupNode, true);
  }
  added = copy;
  return true;
}
