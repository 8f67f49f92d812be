/*
 * Fills and serves the customer views of the main window: the agent's own groups, the tree of
 * companies, and the dialogs and menus opened from them. Replies arrive as text rows or JSON,
 * become CZTGroup and ZTCustomerInfo records, and then tree rows; a row's tag leads to its node,
 * and a record points back to its node while it has a row. Init must find the controls before a
 * reply can show. Requests leave through m_owner. Since rows, dialogs and search hits hold raw
 * record pointers, a reload of the groups removes the rows and those dialogs before it frees the
 * records, and a search hit is checked against the present groups before use.
 */
#include "ui/main/CZTUserListUI.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kLogTag = L"ui";
// The third piece of a group row decides its kind: 99 is the default group, 999 the ungrouped one,
// and other values are ordinary named groups.
constexpr const wchar_t* kDefaultGroupType = L"99";
constexpr const wchar_t* kUngroupedType = L"999";
// A customers row: group id, customer id, proxy id, contact, phone, last service, last agent
// (twice), computer name, company, power-on flag, check value, router, MAC address.
constexpr size_t kCustomerPieces = 14;
// The expand icon and its indent in front of a group's name: "<i list_icon_a.png><x 10>".
constexpr size_t kGroupLabelPrefix = 25;

bool Is(const std::wstring& name, const wchar_t* other) { return EqualNoCase(name, other); }

// A text from a reply, for a label that reads markup: every tag opener is followed by an
// invisible zero-width space, which no tag starts with, so the text shows as it is.
std::wstring ShownAsText(const std::wstring& text) {
  // For example "a<b" becomes "a<", the zero-width space and "b". The result is for display only:
  // it can be longer than the name and no longer equals it, so names are compared and sent from
  // the record, not from the label.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out += c;
    if (c == L'<' || c == L'{') out += L'\u200B';
  }
  return out;
}

// A row without a label of that name is skipped, which lets UpdateCustomerRow serve rows with
// different sets of labels. The text is set as it is, so a label that reads markup needs
// ShownAsText first.
void SetLabel(CPaintManagerUI* manager, CControlUI* row, const wchar_t* name, const std::wstring& text,
              bool tooltip) {
  CControlUI* label = manager->FindSubControlByName(row, name);
  if (!label) return;
  label->SetText(text.c_str());
  if (tooltip) label->SetToolTip(text.c_str());
}

}  // namespace

CZTUserListUI::CZTUserListUI(HWND mainWindow, CPaintManagerUI* paintManager, CZTClient* agent)
    : m_paintManager(paintManager), m_mainWindow(mainWindow), m_agent(agent) {}

CZTUserListUI::~CZTUserListUI() {
  // The windows go before the objects behind them. The deletes below read the members again, so a
  // dialog whose closed handler ran meanwhile, deleting it and setting its member to null, is not
  // deleted a second time.
  for (CZTWindowImplBase* dialog : {static_cast<CZTWindowImplBase*>(m_renameGroupDlg),
                                    static_cast<CZTWindowImplBase*>(m_createGroupDlg),
                                    static_cast<CZTWindowImplBase*>(m_customerInfoDlg),
                                    static_cast<CZTWindowImplBase*>(m_idList),
                                    static_cast<CZTWindowImplBase*>(m_crmDlg),
                                    static_cast<CZTWindowImplBase*>(m_companyInfoDlg)}) {
    if (dialog && IsWindow(dialog->GetHWND())) DestroyWindow(dialog->GetHWND());
  }
  delete m_renameGroupDlg;
  delete m_createGroupDlg;
  delete m_customerInfoDlg;
  delete m_idList;
  delete m_crmDlg;
  delete m_companyInfoDlg;
  ClearGroups();
  // The client (and its worker) first: it reports to the mailbox until it is gone.
  m_crm.reset();
  m_crmMailbox.reset();
  ClearLookups();
  ClearSearchCompanies();
  ClearGroupCompanies();
  ClearRecent();
}

std::wstring CZTUserListUI::Text(const wchar_t* key, const wchar_t* defaultText) const {
  return CZTLanguage::GetInstance().GetText(kSection, key, defaultText);
}

CControlUI* CZTUserListUI::Find(const wchar_t* name) const {
  return m_paintManager ? m_paintManager->FindControl(name) : nullptr;
}

void CZTUserListUI::SetVisibleIf(const wchar_t* name, bool visible) {
  if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

// Each control is looked up by name and then asked for its interface, so a missing control, or one
// of another type, leaves a null member. The methods using these members test for null and do
// nothing then.
void CZTUserListUI::Init() {
  auto tree = [this](const wchar_t* name) {
    CControlUI* control = Find(name);
    return control ? static_cast<CUsersUI*>(control->GetInterface(L"UserList")) : nullptr;
  };
  auto list = [this](const wchar_t* name) {
    CControlUI* control = Find(name);
    return control ? static_cast<CListUI*>(control->GetInterface(L"List")) : nullptr;
  };
  auto combo = [this](const wchar_t* name) {
    CControlUI* control = Find(name);
    return control ? static_cast<CComboUI*>(control->GetInterface(L"Combo")) : nullptr;
  };
  m_companies = tree(L"_user_list");
  m_searchResults = tree(L"_search_user_list");
  m_contacts = tree(L"_mycantact_list");
  m_recentList = list(L"_temp_contacter_list");
  m_searchHits = list(L"_search_list");
  m_searchKindBox = combo(L"combo_search");
  m_myContactsKindBox = combo(L"combo_search1");
  SetRefreshEnabled(1, false);
  MakeCrmClient();
  // The lists stay hidden until their data comes; OnGroupsLoaded and OnCompanyGroupsLoaded show
  // their own tree again.
  for (const wchar_t* name : {L"_mycantact_list", L"_user_list", L"_temp_contacter_list", L"_search_user_list",
                              L"_search_list"}) {
    SetVisibleIf(name, false);
  }
  if (CrmMode()) {
    // A stored authorization code shows the success panel at once; the account check starts with
    // or without one.
    if (!CrmAuthCode().empty()) {
      SetVisibleIf(L"user_crm_suc", true);
      SetVisibleIf(L"user_crm_fail", false);
    }
    StartCrmAccountCheck();
  }
}

// The numbers cross the names: 0 is "opt_refresh1", the button OnGroupsLoaded enables again, and
// any other value is "opt_refresh".
void CZTUserListUI::SetRefreshEnabled(int which, bool enabled) {
  if (CControlUI* button = Find(which == 0 ? L"opt_refresh1" : L"opt_refresh")) button->SetEnabled(enabled);
}

// ---- notifications ----

void CZTUserListUI::OnNotify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring type = msg.sType;
  const std::wstring name = msg.pSender->GetName();
  // The company search handles its timer, its edit box and its hit list in one place, so these
  // three are passed on before anything else is tested. The similar names ending in 1 belong to
  // the search in the agent's own groups, further down.
  if ((Is(type, DUI_MSGTYPE_TIMER) && msg.wParam == 1314) || (Is(type, DUI_MSGTYPE_TEXTCHANGED) && Is(name, L"edit_search")) ||
      (Is(type, DUI_MSGTYPE_ITEMSELECT) && Is(name, L"_search_list"))) {
    OnCompanySearchNotify(msg);
    return;
  }
  if (Is(type, DUI_MSGTYPE_CLICK)) {
    if (Is(name, L"user_ID")) {
      // The tag is the record pointer AddCustomerRow put on the label, so it is good only as long
      // as that record lives; a label without a tag gives null and the click does nothing.
      auto* customer = reinterpret_cast<ZTCustomerInfo*>(msg.pSender->GetTag());
      if (customer && !customer->customerId.empty() && m_owner) {
        // The answer is shown by OnCompanyInfo, which drops it while there is no dialog, so the
        // dialog is opened right after the request.
        m_owner->GetCompanyInfo(customer->customerId, L"");
        ShowCompanyInfoDialog();
      }
    } else if (Is(name, L"user_add")) {
      ShowAddCustomerDialog();
    } else if (Is(name, L"user_crm_connected")) {
      ShowCrmAccountDialog();
    }
  } else if (Is(type, DUI_MSGTYPE_TEXTCHANGED) && Is(name, L"edit_search1")) {
    SearchMyContacts(msg.pSender->GetText());
  } else if (Is(type, DUI_MSGTYPE_ITEMSELECT) && Is(name, L"_search_list1")) {
    OnMyContactsHit();
  }
}

// Only a group row reacts, by folding or unfolding. GetItemIndex first makes sure that the row
// belongs to this tree, since the tag is then read as a UserListNode pointer, which the tag of a
// row elsewhere need not be.
void CZTUserListUI::OnContactRowClick(CControlUI* row) {
  if (!m_contacts || !row || m_contacts->GetItemIndex(row) < 0) return;
  if (!Is(row->GetClass(), L"ListContainerElementUI")) return;
  auto* node = reinterpret_cast<UserListNode*>(row->GetTag());
  if (CUsersUI::IsGroupNode(node)) m_contacts->SetNodeExpanded(node, !node->expanded);
}

// Searches the loaded records only, without a request. With the first entry of the kind box chosen
// it looks in the customers' id, company and computer name, otherwise in the group names; the
// match is a case-sensitive part of the text. The tag of a hit is the record pointer that
// OnMyContactsHit takes up.
void CZTUserListUI::SearchMyContacts(const std::wstring& text) {
  CControlUI* control = Find(L"_search_list1");
  auto* list = control ? static_cast<CListUI*>(control->GetInterface(L"List")) : nullptr;
  if (!list) return;
  if (text.empty()) {
    list->SetVisible(false);
    return;
  }
  if (text == m_lastMyContactsSearch) {
    list->SetVisible(true);
    return;
  }
  m_lastMyContactsSearch = text;
  list->SetVisible(false);
  list->RemoveAll();
  const bool groups = m_myContactsKindBox && m_myContactsKindBox->GetCurSel() > 0;
  auto addItem = [list](const std::wstring& shown, UINT_PTR tag) {
    auto* item = new CListLabelElementUI;
    item->SetText(shown.c_str());
    item->SetTag(tag);
    list->Add(item);
  };
  for (CZTGroup* group : m_groups) {
    if (groups) {
      if (group->groupName.find(text) != std::wstring::npos) {
        addItem(group->groupName, reinterpret_cast<UINT_PTR>(group));
      }
      continue;
    }
    for (ZTCustomerInfo* customer : group->customers) {
      if (customer->customerId.find(text) == std::wstring::npos &&
          customer->companyName.find(text) == std::wstring::npos &&
          customer->computerName.find(text) == std::wstring::npos) {
        continue;
      }
      addItem(customer->customerId + L"(" + customer->companyName + L" " + customer->computerName + L")",
              reinterpret_cast<UINT_PTR>(customer));
    }
  }
  const int count = list->GetCount();
  if (count == 0) return;
  // The list grows with its hits up to a maximum height. With 3 hits it is 3 * kSearchItemHeight +
  // 8 high, unless that exceeds kSearchListMaxHeight.
  list->SetFixedHeight(std::min(count * kSearchItemHeight + 8, kSearchListMaxHeight));
  list->SetVisible(true);
}

// Goes from the chosen hit to its row in the tree: it finds the record, opens its group, selects
// the row and scrolls to it. A customer of the hidden group has no row, so such a hit ends without
// effect.
void CZTUserListUI::OnMyContactsHit() {
  CControlUI* control = Find(L"_search_list1");
  auto* list = control ? static_cast<CListUI*>(control->GetInterface(L"List")) : nullptr;
  if (!list || !m_contacts) return;
  CControlUI* chosen = list->GetItemAt(list->GetCurSel());
  if (!chosen || !chosen->GetTag()) return;
  // The kind box tells which type the tag points to, by the same test SearchMyContacts used to set
  // it.
  const bool groups = m_myContactsKindBox && m_myContactsKindBox->GetCurSel() > 0;
  UserListNode* node = nullptr;
  if (groups) {
    auto* group = reinterpret_cast<CZTGroup*>(chosen->GetTag());
    // Loading the groups again frees the records but leaves the hit list alone, so a tag may
    // outlive its record. The pointer is therefore looked for among the present groups and
    // followed only when found there.
    if (std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end()) node = group->groupNode;
  } else {
    auto* customer = reinterpret_cast<ZTCustomerInfo*>(chosen->GetTag());
    for (CZTGroup* group : m_groups) {
      if (group->HasCustomer(customer)) node = customer->row;
    }
  }
  // The text is copied before the edit box changes: a text change of "edit_search1" runs
  // SearchMyContacts, which removes the items of the list, the chosen one among them.
  const std::wstring shown = chosen->GetText();
  if (!node || !node->listElement) return;
  const int index = m_contacts->RowIndex(node);
  if (index < 0) return;
  if (CControlUI* edit = Find(L"edit_search1")) edit->SetText(shown.c_str());
  // Hidden after the edit box is set, so that a search started by that change cannot leave the
  // list open over the tree.
  list->SetVisible(false);
  // The group must be open before ScrollToRow, which counts visible rows only.
  m_contacts->SetNodeExpanded(node->parent, true);
  m_contacts->SelectItem(index, false, false);
  ScrollToRow(index);
}

// Rows of folded groups take no space, so the position comes from the visible rows up to and
// including the wanted one. If that is the fifth visible row, the tree scrolls to 4 * kRowHeight
// and the row stands at the top.
void CZTUserListUI::ScrollToRow(int index) {
  if (!m_contacts) return;
  int visible = 0;
  for (int i = 0; i <= index && i < m_contacts->GetCount(); ++i) {
    if (m_contacts->GetItemAt(i)->IsVisible()) ++visible;
  }
  m_contacts->SetScrollPos(SIZE{0, visible * kRowHeight - kRowHeight});
}

// ---- groups ----

void CZTUserListUI::ClearGroups() {
  // The dialogs that show a record of the groups go with them.
  for (CZTWindowImplBase* dialog : {static_cast<CZTWindowImplBase*>(m_renameGroupDlg),
                                    static_cast<CZTWindowImplBase*>(m_customerInfoDlg)}) {
    // The list above holds copies of the pointers, and each is used only until its window is
    // destroyed. The deletes below use the members, which a closed handler may have set to null by
    // then.
    if (dialog && IsWindow(dialog->GetHWND())) DestroyWindow(dialog->GetHWND());
  }
  delete m_renameGroupDlg;
  m_renameGroupDlg = nullptr;
  delete m_customerInfoDlg;
  m_customerInfoDlg = nullptr;
  for (CZTGroup* group : m_groups) delete group;
  m_groups.clear();
  // The set of known ids goes with the records; if it stayed, OnGroupCustomersLoaded would take
  // every customer of the next load for a duplicate.
  m_knownCustomers.clear();
}

// Replaces all groups by those of the reply. The customers are not in it: AddGroupRows asks for
// them group by group, and OnGroupCustomersLoaded takes the answers. The refresh button is enabled
// again on both ways out.
void CZTUserListUI::OnGroupsLoaded(const std::vector<std::wstring>& rows) {
  if (!m_contacts) {
    SetRefreshEnabled(0, true);
    return;
  }
  // The rows go before the records, because the labels in them carry record pointers as tags.
  m_contacts->RemoveAll();
  ClearGroups();
  CZTGroup* defaultGroup = nullptr;
  CZTGroup* ungrouped = nullptr;
  size_t skipped = 0;
  for (const std::wstring& row : rows) {
    auto* group = new CZTGroup;
    int kind = 0;
    std::wstring name;
    if (!ReadGroupRow(row, group->groupId, name, kind)) {
      delete group;
      ++skipped;
      continue;
    }
    if (kind == 1) {
      group->flag = true;
      group->groupName = Text(L"default_group", L"默认分组");
      // If the reply names the default group twice, the last one counts and the earlier record is
      // freed. The ungrouped one below works the same way.
      delete defaultGroup;
      defaultGroup = group;
    } else if (kind == 2) {
      group->hiddenGroup = true;
      group->groupName = Text(L"ungroup", L"未分组");
      delete ungrouped;
      ungrouped = group;
    } else {
      group->groupName = name;
      m_groups.push_back(group);
    }
  }
  if (skipped) WriteLog(L"customer groups: " + std::to_wstring(skipped) + L" malformed rows skipped", kLogTag);
  // The order in m_groups is the order of the rows: named groups as the reply gives them, then the
  // default group, then the hidden ungrouped one. OnGroupCreated relies on the special groups
  // being last.
  if (defaultGroup) m_groups.push_back(defaultGroup);
  if (ungrouped) m_groups.push_back(ungrouped);
  AddGroupRows(true);
  m_contacts->SetVisible(true);
  SetRefreshEnabled(0, true);
}

// A row is "id:name:type" with the name in base64. "7:QUJD:5" gives id 7, name "ABC" and kind 0;
// with 99 as type the kind is 1, with 999 it is 2. Another number of pieces or an empty name makes
// the row malformed, and the outputs stay untouched.
bool CZTUserListUI::ReadGroupRow(const std::wstring& row, std::wstring& groupId, std::wstring& name, int& kind) {
  std::vector<std::wstring> pieces;
  SplitWStr(row, L':', pieces);
  if (pieces.size() != 3 || pieces[1].empty()) return false;
  groupId = pieces[0];
  name = Base64ToWStr(pieces[1]);
  kind = pieces[2] == kDefaultGroupType ? 1 : pieces[2] == kUngroupedType ? 2 : 0;
  return true;
}

bool CZTUserListUI::ReadCustomerRow(const std::wstring& row, ZTCustomerInfo& customer) {
  std::vector<std::wstring> pieces;
  SplitWStr(row, L':', pieces);
  // A short row is refused before the record is written to; pieces beyond the fourteenth are
  // ignored.
  if (pieces.size() < kCustomerPieces) return false;
  Base64DecodeList(pieces);
  customer.groupId = pieces[0];
  customer.customerId = pieces[1];
  customer.proxyId = pieces[2];
  customer.contactName = pieces[3];
  customer.phone = pieces[4];
  customer.lastServiceTime = pieces[5];
  // The last agent comes twice in the row; the second is used only when the first is empty.
  customer.lastAgent = pieces[6].empty() ? pieces[7] : pieces[6];
  customer.computerName = pieces[8];
  customer.companyName = pieces[9];
  customer.powerOn = pieces[10] == L"1";
  customer.powerOnCheck = pieces[11];
  customer.routerId = pieces[12];
  customer.macAddress = Base64ToWStr(pieces[13]);
  return true;
}

// Gives each group except the hidden one a top-level row. The node is stored before the customers
// are asked for, because their rows are added under it. RebuildGroupRows passes false, as it
// already has the records.
void CZTUserListUI::AddGroupRows(bool askCustomers) {
  if (!m_contacts) return;
  for (CZTGroup* group : m_groups) {
    if (group->hiddenGroup) continue;
    group->groupNode = m_contacts->AddNode(true, false, ShownAsText(group->groupName), 0, nullptr, false, true, false);
    if (askCustomers && m_owner) m_owner->GetGroupCustomers(group->groupId);
  }
}

// One reply is taken as the customers of one group: the first readable row whose group id is known
// decides it, and the later rows join the same group. Rows before that one are dropped. If no row
// names a known group, nothing is added.
void CZTUserListUI::OnGroupCustomersLoaded(const std::vector<std::wstring>& rows) {
  CZTGroup* group = nullptr;
  size_t duplicates = 0;
  size_t skipped = 0;
  for (const std::wstring& row : rows) {
    auto customer = std::make_unique<ZTCustomerInfo>();
    if (!ReadCustomerRow(row, *customer)) {
      ++skipped;
      continue;
    }
    if (!group) group = FindGroupById(customer->groupId);
    if (!group) continue;
    // The set spans all groups, so a customer listed in two of them appears only in the group
    // whose reply came first. The unique_ptr frees the rejected record; release below passes an
    // accepted one to the group's list.
    if (!m_knownCustomers.insert(customer->customerId).second) {
      ++duplicates;
      continue;
    }
    customer->groupName = group->groupName;
    group->customers.push_back(customer.release());
  }
  if (skipped) WriteLog(L"group customers: " + std::to_wstring(skipped) + L" short rows skipped", kLogTag);
  if (duplicates) {
    WriteLog(L"group customers: " + std::to_wstring(duplicates) + L" customers named twice, shown once", kLogTag);
  }
  if (!group) return;
  AddGroupCustomerRows(group);
  WriteLog(L"customer group " + group->groupName + L": " + std::to_wstring(group->customers.size()) + L" customers",
           kLogTag);
}

// Customers with a computer name come first, those without follow, and both parts keep their order
// in the group. With A unnamed, B named, C unnamed and D named the rows are B, D, A, C. The
// group's own list is not reordered.
std::vector<ZTCustomerInfo*> CZTUserListUI::RowOrder(const CZTGroup& group) {
  std::vector<ZTCustomerInfo*> ordered;
  ordered.reserve(group.customers.size());
  for (ZTCustomerInfo* customer : group.customers) {
    if (!customer->computerName.empty()) ordered.push_back(customer);
  }
  for (ZTCustomerInfo* customer : group.customers) {
    if (customer->computerName.empty()) ordered.push_back(customer);
  }
  return ordered;
}

void CZTUserListUI::AddGroupCustomerRows(CZTGroup* group) {
  for (ZTCustomerInfo* customer : RowOrder(*group)) {
    // A customer who already has a row is skipped, so this can run again on a group and adds only
    // what is new. It also means that a row pointer must be null once its row is gone, or the
    // customer would not get a new one.
    if (!customer->row) AddCustomerRow(customer, group);
  }
}

// Adds the row and ties it to the record in both directions: the record gets the node and its
// control, and the labels get the record as their tag. Without a group it looks one up by the
// customer's group id. The hidden group has no node, so its customers get no row.
void CZTUserListUI::AddCustomerRow(ZTCustomerInfo* customer, CZTGroup* group) {
  if (!group) group = FindGroupById(customer->groupId);
  if (!group || !m_contacts || !group->groupNode) return;
  UserListNode* node = m_contacts->AddNode(false, false, L"", 0, group->groupNode, customer->powerOn, true, false);
  if (!node) return;
  customer->row = node;
  customer->rowControl = node->listElement;
  CControlUI* row = node->listElement;
  CControlUI* contactControl = m_paintManager->FindSubControlByName(row, L"user_contacter");
  if (auto* contact = contactControl ? static_cast<CLabelUI*>(contactControl->GetInterface(L"Label")) : nullptr) {
    contact->SetShowHtml(true);
    contact->SetFont(2);
    // The name is made harmless to the markup reader first and the icon is added after it, so that
    // only the icon is read as a tag.
    std::wstring text = ShownAsText(customer->contactName);
    if (customer->powerOn) text += L"<i remote_boot.png>";
    contact->SetText(text.c_str());
    contact->SetTag(reinterpret_cast<UINT_PTR>(customer));
  }
  SetLabel(m_paintManager, row, L"user_phone", customer->phone, true);
  SetLabel(m_paintManager, row, L"user_note", customer->computerName, true);
  SetLabel(m_paintManager, row, L"user_ID", customer->customerId, true);
  if (CControlUI* id = m_paintManager->FindSubControlByName(row, L"user_ID")) {
    id->SetTag(reinterpret_cast<UINT_PTR>(customer));
  }
  // Cuts the first five and the last three characters: a time of the form "YYYY-MM-DD hh:mm:ss"
  // has 19, so 11 are taken from position 5 and "MM-DD hh:mm" is shown. The test on the length
  // keeps size() - 8 from wrapping below zero.
  if (customer->lastServiceTime.size() > 8) {
    const std::wstring& t = customer->lastServiceTime;
    SetLabel(m_paintManager, row, L"user_last_servicetime", t.substr(5, t.size() - 8), false);
  }
}

// Draws the tree anew from the records in memory, without a request. RemoveAll ends all nodes, so
// every node pointer is cleared before rows are added; a customer with an old pointer left would
// be skipped by AddGroupCustomerRows.
void CZTUserListUI::RebuildGroupRows() {
  if (!m_contacts) return;
  m_contacts->RemoveAll();
  for (CZTGroup* group : m_groups) {
    group->groupNode = nullptr;
    for (ZTCustomerInfo* customer : group->customers) {
      customer->row = nullptr;
      customer->rowControl = nullptr;
    }
  }
  AddGroupRows(false);
  for (CZTGroup* group : m_groups) {
    if (!group->hiddenGroup) AddGroupCustomerRows(group);
  }
}

// The reply holds the base64 name and the plain id, in this order; any other number of items is
// ignored.
void CZTUserListUI::OnGroupCreated(const std::vector<std::wstring>& items) {
  if (items.size() != 2) return;
  auto* group = new CZTGroup;
  group->groupName = Base64ToWStr(items[0]);
  group->groupId = items[1];
  // The new group goes in front of the first special group, or at the end if there is none. The
  // tree is then rebuilt so that its rows follow the order of m_groups.
  auto at = std::find_if(m_groups.begin(), m_groups.end(), [](CZTGroup* g) { return g->flag || g->hiddenGroup; });
  m_groups.insert(at, group);
  RebuildGroupRows();
}

// The customers of a deleted group pass to the default group. Nothing happens for an unknown id,
// for the default group itself, or when there is no default group to take them.
void CZTUserListUI::OnGroupDeleted(const std::vector<std::wstring>& items) {
  if (items.empty()) return;
  auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](CZTGroup* g) { return g->groupId == items[0]; });
  CZTGroup* target = GetDefaultGroup();
  if (it == m_groups.end() || !target || *it == target) return;
  CZTGroup* deleted = *it;
  for (ZTCustomerInfo* customer : deleted->customers) {
    customer->groupId = target->groupId;
    customer->groupName = target->groupName;
    customer->row = nullptr;
    customer->rowControl = nullptr;
    target->customers.push_back(customer);
  }
  // Their rows go with the group's row; the default group gives them new ones.
  std::list<ZTCustomerInfo*> moved;
  // For a moment both groups list the same records. The swap empties the deleted group's list, so
  // that it no longer holds them when it is deleted below.
  moved.swap(deleted->customers);
  if (m_contacts) m_contacts->RemoveNode(deleted->groupNode);
  m_groups.erase(it);
  delete deleted;
  // Only the moved customers need rows; the others in the default group keep theirs.
  for (ZTCustomerInfo* customer : moved) AddCustomerRow(customer, target);
}

// The group already carries its new name here. The label and the server are updated only while the
// group's row is still the selected one.
void CZTUserListUI::OnRenameGroup(CZTGroup* group) {
  CControlUI* row = nullptr;
  UserListNode* node = nullptr;
  if (!GetSelectedNode(kContacts, row, node) || !group || group->groupNode != node) return;
  if (CControlUI* label = m_paintManager->FindSubControlByName(row, L"user_group_name")) {
    const std::wstring text = label->GetText();
    // The first 25 characters are the icon and the indent, "<i list_icon_a.png>" with 19 and "<x
    // 10>" with 6. They are kept as they stand on the label, and only the name behind them is
    // replaced.
    label->SetText((text.substr(0, kGroupLabelPrefix) + ShownAsText(group->groupName)).c_str());
  }
  if (m_owner) m_owner->RenameGroup(group->groupId, group->groupName);
}

void CZTUserListUI::OnRenameGroupDlgClosed(CZTRenameGroupDlg* dialog) {
  // Only the dialog still held by the member is deleted here. One that has been replaced belongs
  // to the code that replaced it. The other closed handlers follow the same rule.
  if (dialog != m_renameGroupDlg) return;
  m_renameGroupDlg = nullptr;
  delete dialog;
}

void CZTUserListUI::OnCreateGroup(const std::wstring& name) {
  if (m_owner) m_owner->CreateGroup(name);
}

void CZTUserListUI::OnCreateGroupDlgClosed(CZTCreateGroupDlg* dialog) {
  if (dialog != m_createGroupDlg) return;
  m_createGroupDlg = nullptr;
  delete dialog;
}

// The object may exist without a window, so the window is made only when there is none; an open
// dialog is just shown again, where it stands.
void CZTUserListUI::ShowDialog(CZTWindowImplBase* dialog) {
  if (!IsWindow(dialog->GetHWND())) {
    dialog->CreateWithStyle(m_mainWindow, L"");
    dialog->CenterWindow();
  }
  dialog->ShowWindow(true);
}

void CZTUserListUI::ShowCreateGroupDialog() {
  if (!m_createGroupDlg) m_createGroupDlg = new CZTCreateGroupDlg(this);
  ShowDialog(m_createGroupDlg);
}

void CZTUserListUI::ShowRenameGroupDialog(int listKind) {
  CZTGroup* group = GetSelectedGroup(listKind);
  // The default group cannot be renamed; BuildContactMenu disables the entry for the same case.
  if (!group || group->flag) return;
  if (m_renameGroupDlg && m_renameGroupDlg->GetGroup() != group) {
    // A dialog for another group closes; the new one opens once it has gone.
    if (IsWindow(m_renameGroupDlg->GetHWND())) DestroyWindow(m_renameGroupDlg->GetHWND());
    delete m_renameGroupDlg;
    m_renameGroupDlg = nullptr;
  }
  if (!m_renameGroupDlg) m_renameGroupDlg = new CZTRenameGroupDlg(group, this);
  ShowDialog(m_renameGroupDlg);
}

// For a recent customer the row and the group stay null, as he is taken from the recent list and
// not from a tree.
void CZTUserListUI::ShowCustomerInfoDialog(bool fromRecent, int listKind) {
  CControlUI* row = nullptr;
  CZTGroup* group = nullptr;
  ZTCustomerInfo* customer = nullptr;
  if (fromRecent) {
    customer = GetSelectedRecent();
    if (!customer) return;
  } else if (!GetSelected(listKind, row, group, customer)) {
    return;
  }
  // The dialog is bound to one record for its whole life, so another customer needs a new dialog.
  // The same customer gets the present one back, with what has been typed in it.
  if (m_customerInfoDlg && m_customerInfoDlg->GetCustomer() != customer) {
    if (IsWindow(m_customerInfoDlg->GetHWND())) DestroyWindow(m_customerInfoDlg->GetHWND());
    delete m_customerInfoDlg;
    m_customerInfoDlg = nullptr;
  }
  if (!m_customerInfoDlg) {
    m_customerInfoDlg = new CZTModifyUserInfoDlg(row, group, customer, this, fromRecent, listKind);
  }
  ShowDialog(m_customerInfoDlg);
}

void CZTUserListUI::OnCustomerSaved(CControlUI* row, CZTGroup* group, ZTCustomerInfo* customer, bool, int listKind) {
  CControlUI* selectedRow = nullptr;
  CZTGroup* selectedGroup = nullptr;
  ZTCustomerInfo* selectedCustomer = nullptr;
  if (!GetSelected(listKind, selectedRow, selectedGroup, selectedCustomer)) return;
  // The selection can change while the dialog is open. The row, the group and the record must all
  // still be those the dialog was opened with; otherwise nothing is drawn or sent.
  if (selectedRow != row || selectedGroup != group || selectedCustomer != customer) return;
  UpdateCustomerRow(row, *customer, false);
  // A customer can have a second record of his own in the recent list. The edited fields are
  // copied there, or the two lists would show different data for the same id.
  if (ZTCustomerInfo* recent = FindRecent(customer->customerId); recent && recent != customer) {
    recent->computerName = customer->computerName;
    recent->contactName = customer->contactName;
    recent->phone = customer->phone;
    if (recent->rowControl) FillRecentRow(recent->rowControl, *recent);
  }
  if (m_owner) m_owner->ModifyCustomer(customer->groupId, *customer);
}

void CZTUserListUI::OnModifyUserInfoDlgClosed(CZTModifyUserInfoDlg* dialog) {
  if (dialog != m_customerInfoDlg) return;
  m_customerInfoDlg = nullptr;
  delete dialog;
}

void CZTUserListUI::ShowAddCustomerDialog() {
  auto* dialog = new CZTAddUserDlg(this);
  dialog->CreateWithStyle(m_mainWindow, L"");
  dialog->CenterWindow();
  dialog->ShowWindow(true);
}

// ---- customers ----

void CZTUserListUI::OnAddCustomer(const std::wstring& customerId, const std::wstring& computerName,
                                  const std::wstring& contactName, const std::wstring& phone) {
  CZTGroup* ungrouped = GetUngroupedGroup();
  if (!ungrouped) return;
  const ZTCustomerInfo* found = FindCustomerInGroups(customerId);
  if (found && found->groupId != ungrouped->groupId && !found->groupName.empty()) {
    ShowMessageBox(Text(L"user_exsist1", L"该ID已存在于 ") + found->groupName +
                       CZTLanguage::GetInstance().GetText(L"MainDlg", L"user_exsist1", L" 中，无法添加！"),
                   m_mainWindow, nullptr, 0);
    return;
  }
  if (m_owner) m_owner->AddCustomer(customerId, computerName, contactName, phone, GetDefaultGroupId());
}

void CZTUserListUI::OnCustomerAdded(const ZTPendingCustomer& pending) {
  CZTGroup* target = GetDefaultGroup();
  if (!target) return;
  auto* customer = new ZTCustomerInfo;
  customer->customerId = pending.customerId;
  customer->computerName = pending.computerName;
  customer->contactName = pending.contactName;
  customer->phone = pending.phone;
  customer->groupId = pending.groupId;
  customer->groupName = Text(L"defalt_group", L"默认分组");
  target->customers.push_back(customer);
  // Entering the id here keeps a later customer reply from showing him a second time.
  m_knownCustomers.insert(customer->customerId);
  AddCustomerRow(customer, target);
}

// Moves the record and its row in memory only. The caller gets the record and its former group id.
// On false nothing has moved and both outputs are unchanged.
bool CZTUserListUI::MoveCustomer(CZTGroup* target, int listKind, ZTCustomerInfo*& moved, std::wstring& oldGroupId) {
  CControlUI* row = nullptr;
  CZTGroup* source = nullptr;
  ZTCustomerInfo* customer = nullptr;
  // Only the agent's own groups move customers; a company's contacts stay with their company.
  if (listKind != kContacts) return false;
  if (!target || !GetSelected(listKind, row, source, customer) || !source->HasCustomer(customer)) return false;
  // Into its own group would drop the record from the group it stays in.
  if (target == source) return false;
  oldGroupId = customer->groupId;
  target->customers.push_back(customer);
  source->customers.remove(customer);
  customer->groupId = target->groupId;
  customer->groupName = target->groupName;
  // The old row is removed while the record still points to it; then the pointers are cleared and
  // AddCustomerRow makes the new row. In the hidden group the customer stays without one.
  if (CUsersUI* tree = Tree(listKind)) tree->RemoveNode(customer->row);
  customer->row = nullptr;
  customer->rowControl = nullptr;
  if (!target->hiddenGroup) AddCustomerRow(customer, target);
  if (CUsersUI* tree = Tree(listKind)) tree->NeedUpdate();
  moved = customer;
  return true;
}

// Fills an existing row again from the record. A company's contact differs from an own customer:
// he gets no boot icon, and the id and note come from his first unique id instead of the customer
// id and computer name.
void CZTUserListUI::UpdateCustomerRow(CControlUI* row, const ZTCustomerInfo& customer, bool companyContact) {
  if (!row) return;
  SetLabel(m_paintManager, row, L"user_company", customer.companyName, true);
  SetLabel(m_paintManager, row, L"user_computer_name", customer.computerName, true);
  SetLabel(m_paintManager, row, L"user_phone", customer.phone, true);
  if (CControlUI* contact = m_paintManager->FindSubControlByName(row, L"user_contacter")) {
    std::wstring text = ShownAsText(customer.contactName);
    if (customer.powerOn && !companyContact) text += L"<i remote_boot.png>";
    contact->SetText(text.c_str());
    // The tooltip gets the plain name, without the inserted spaces and the icon tag of the label.
    contact->SetToolTip(customer.contactName.c_str());
  }
  if (!companyContact) {
    SetLabel(m_paintManager, row, L"user_note", customer.computerName, true);
    SetLabel(m_paintManager, row, L"user_ID", customer.customerId, true);
    return;
  }
  if (customer.uniqueIds.empty()) return;
  const auto& first = *customer.uniqueIds.begin();
  CControlUI* id = m_paintManager->FindSubControlByName(row, L"user_ID");
  if (id && first.first == std::wstring(id->GetText())) return;
  SetLabel(m_paintManager, row, L"user_note", first.second, true);
  SetLabel(m_paintManager, row, L"user_ID", first.first, true);
}

// ---- selection and lookups ----

CUsersUI* CZTUserListUI::Tree(int listKind) const {
  switch (listKind) {
    case kContacts:
      return m_contacts;
    case kCompanies:
      return m_companies;
    case kSearch:
      return m_searchResults;
    default:
      return nullptr;
  }
}

// The tag of a tree row is its UserListNode. False means no such tree, no selection or no node;
// the row may already be set then, so callers use the outputs only after true.
bool CZTUserListUI::GetSelectedNode(int listKind, CControlUI*& row, UserListNode*& node) const {
  CUsersUI* tree = Tree(listKind);
  if (!tree || tree->GetCurSel() < 0) return false;
  row = tree->GetItemAt(tree->GetCurSel());
  if (!row) return false;
  node = reinterpret_cast<UserListNode*>(row->GetTag());
  return node != nullptr;
}

// Succeeds for a customer's row only: the node above it must belong to a group or company of this
// tree, and that record must know the row. A selected group fails, since its parent is not the
// node of a record.
bool CZTUserListUI::GetSelected(int listKind, CControlUI*& row, CZTGroup*& group, ZTCustomerInfo*& customer) const {
  UserListNode* node = nullptr;
  if (!GetSelectedNode(listKind, row, node) || !node->parent) return false;
  group = FindRecordByNode(listKind, node->parent);
  customer = group ? group->FindCustomerByRow(node) : nullptr;
  return group && customer;
}

CZTGroup* CZTUserListUI::GetSelectedGroup(int listKind) const {
  CControlUI* row = nullptr;
  UserListNode* node = nullptr;
  if (!GetSelectedNode(listKind, row, node)) return nullptr;
  return FindRecordByNode(listKind, node);
}

CZTGroup* CZTUserListUI::FindRecordByNode(int listKind, UserListNode* node) const {
  switch (listKind) {
    case kContacts:
      return FindGroupByNode(node);
    case kCompanies:
      return FindCompanyByNode(node);
    case kSearch:
      return FindSearchCompanyByNode(node);
    default:
      return nullptr;
  }
}

CZTGroup* CZTUserListUI::FindCompanyByNode(UserListNode* node) const {
  if (!node) return nullptr;
  // The lock guards the company records during the search. It is recursive, so a method that
  // already holds it may call this one.
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  for (const auto& [groupId, companies] : m_groupCompanies) {
    for (CZTGroup* company : companies) {
      if (company->groupNode == node) return company;
    }
  }
  return nullptr;
}

CZTGroup* CZTUserListUI::FindSearchCompanyByNode(UserListNode* node) const {
  if (!node) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_recordLock);
  for (CZTGroup* company : m_searchCompanies) {
    if (company->groupNode == node) return company;
  }
  return nullptr;
}

CZTGroup* CZTUserListUI::FindGroupByNode(UserListNode* node) const {
  if (!node) return nullptr;
  for (CZTGroup* group : m_groups) {
    if (group->groupNode == node) return group;
  }
  return nullptr;
}

CZTGroup* CZTUserListUI::FindGroupById(const std::wstring& groupId) const {
  for (CZTGroup* group : m_groups) {
    if (EqualNoCase(group->groupId, groupId)) return group;
  }
  return nullptr;
}

// One customer can have a record in a group and another in the recent list, and each is brought up
// to date on its own. An unchanged name is skipped, which saves drawing the row again.
void CZTUserListUI::UpdateCustomerCompany(const std::wstring& customerId, const std::wstring& companyName) {
  if (customerId.empty()) return;
  if (ZTCustomerInfo* customer = FindCustomerInGroups(customerId); customer && customer->companyName != companyName) {
    customer->companyName = companyName;
    if (customer->rowControl) UpdateCustomerRow(customer->rowControl, *customer, false);
  }
  if (ZTCustomerInfo* recent = FindRecent(customerId); recent && recent->companyName != companyName) {
    recent->companyName = companyName;
    if (recent->rowControl) FillRecentRow(recent->rowControl, *recent);
  }
}

ZTCustomerInfo* CZTUserListUI::FindCustomerInGroups(const std::wstring& id) const {
  for (CZTGroup* group : m_groups) {
    if (ZTCustomerInfo* customer = group->FindCustomer(id)) return customer;
  }
  return nullptr;
}

// Adds to what the caller already has in the vector, and the limit counts those entries too: with
// 3 present and a limit of 10, at most 7 are added. An empty text matches every customer. The
// hidden group is left out.
void CZTUserListUI::FindCustomers(const std::wstring& text, std::vector<ZTCustomerInfo*>& found, size_t limit) const {
  for (CZTGroup* group : m_groups) {
    if (group->hiddenGroup) continue;
    for (ZTCustomerInfo* customer : group->customers) {
      if (found.size() >= limit) return;
      if (customer->customerId.find(text) != std::wstring::npos ||
          customer->companyName.find(text) != std::wstring::npos ||
          customer->computerName.find(text) != std::wstring::npos) {
        found.push_back(customer);
      }
    }
  }
}

CZTGroup* CZTUserListUI::GetDefaultGroup() const {
  for (CZTGroup* group : m_groups) {
    if (group->flag) return group;
  }
  return nullptr;
}

CZTGroup* CZTUserListUI::GetUngroupedGroup() const {
  for (CZTGroup* group : m_groups) {
    if (group->hiddenGroup) return group;
  }
  return nullptr;
}

std::wstring CZTUserListUI::GetDefaultGroupId() const {
  CZTGroup* group = GetDefaultGroup();
  return group ? group->groupId : std::wstring();
}

// Turns the group part of a menu id back into a group, so it counts the hidden group as
// BuildContactMenu does. Position 0 is the first group; a position past the end gives null.
CZTGroup* CZTUserListUI::GetGroupAt(int position) const {
  if (m_groups.empty()) return nullptr;
  auto it = m_groups.begin();
  for (int i = 0; i < position && it != m_groups.end(); ++i) ++it;
  return it == m_groups.end() ? nullptr : *it;
}

// ---- menu ----

bool CZTUserListUI::BuildContactMenu(CZTChatRecord* store, const std::wstring& account, bool online,
                                     bool showDetail, std::vector<ZTMenuItemInfo>& entries,
                                     std::vector<ZTMenuItemInfo>& submenu, int listKind, bool canConnect) const {
  CControlUI* row = nullptr;
  UserListNode* node = nullptr;
  if (!GetSelectedNode(listKind, row, node)) return false;
  auto add = [&entries, this](int id, const wchar_t* key, const wchar_t* text, const wchar_t* icon, bool enabled) {
    ZTMenuItemInfo item(id, Text(key, text));
    if (icon) item.icon = icon;
    item.enabled = enabled;
    entries.push_back(item);
  };
  if (listKind != kContacts) {
    // A contact of a company: reached and known by its first unique id.
    CZTGroup* company = node->parent ? FindRecordByNode(listKind, node->parent) : nullptr;
    ZTCustomerInfo* contact = company ? company->FindCustomerByRow(node) : nullptr;
    if (!contact) return false;
    const std::wstring firstId = contact->uniqueIds.empty() ? std::wstring() : contact->uniqueIds.begin()->first;
    add(kMenuConnect, L"connect", L"连       接", L"user_workingon.png", online && canConnect && !firstId.empty());
    add(kMenuChatRecord, L"chat_record", L"聊天记录", nullptr, !firstId.empty() && HasChatLines(store, account, firstId));
    return true;
  }
  // The depth tells the kind of row: a customer's node has a grandparent, a group's node does not.
  if (node->parent && node->parent->parent) {
    CZTGroup* group = FindGroupByNode(node->parent);
    ZTCustomerInfo* customer = group ? group->FindCustomerByRow(node) : nullptr;
    if (!customer) return false;
    const bool hasId = !customer->customerId.empty();
    add(kMenuConnect, L"connect", L"连       接", L"user_workingon.png", online && canConnect && hasId);
    add(kMenuRemoteBoot, L"remote_boot", L"远程开机", nullptr, customer->powerOn && hasId);
    add(kMenuViewEdit, L"view_edit", L"查看/编辑", nullptr, online && customer->editable);
    if (showDetail) add(kMenuDetail, L"detail", L"详细信息", nullptr, customer->editable);
    add(kMenuChatRecord, L"chat_record", L"聊天记录", nullptr, hasId && HasChatLines(store, account, customer->customerId));
    add(kMenuDelete, L"delete", L"删       除", nullptr, customer->editable);
    // The position counts every group, the hidden one included, though that one gets no entry. So
    // the id kMenuFirstGroup + 2 always means the third group in m_groups, which is what
    // GetGroupAt returns for 2.
    int position = 0;
    for (CZTGroup* target : m_groups) {
      if (!target->hiddenGroup) {
        ZTMenuItemInfo item(kMenuFirstGroup + position, target->groupName);
        item.enabled = target != group;
        submenu.push_back(item);
      }
      ++position;
    }
    add(kMenuMove, L"move_user", L"移动联系人至", nullptr, customer->editable);
    // The entry points to the caller's vector and does not copy it, so the submenu must live as
    // long as the entries are used. back() is the move entry added just above.
    entries.back().submenu = &submenu;
    entries.back().submenuWidth = 120;
    return true;
  }
  CZTGroup* group = FindGroupByNode(node);
  if (!group) return false;
  add(kMenuNewGroup, L"new_group", L"新建分组", nullptr, true);
  add(kMenuDeleteGroup, L"delete_group", L"删除该组", nullptr, !group->flag);
  add(kMenuRenameGroup, L"rename_group", L"重 命 名", nullptr, !group->flag);
  add(kMenuAddMember, L"add_member", L"添加成员", nullptr, true);
  return true;
}

void CZTUserListUI::OnCompanyGroupsLoaded(bool success, const std::vector<std::wstring>& items) {
  // A failed reply leaves the old tree as it is.
  if (!success || !m_companies) return;
  m_companies->SetVisible(true);
  // The contacts of the old tree go with their rows; the ID list may show one of them.
  if (m_idList && IsWindow(m_idList->GetHWND())) m_idList->Close(1);
  // This pointer leads into a contact's record, so it is cleared before ClearGroupCompanies.
  m_idListRecord.uniqueIds = nullptr;
  m_companies->RemoveAll();
  m_companyGroups.clear();
  ClearGroupCompanies();
  const std::wstring ungroupedName = L"未分组";
  if (items.empty() || items[0].empty()) {
    // No groups: the companies come at the top level, under a hidden open row.
    UserListNode* row = m_companies->AddCompanyNode(true, false, ungroupedName, 0, nullptr, true, false);
    if (row) {
      row->listElement->SetVisible(false);
      row->expanded = true;
    }
    m_companyGroups[L"0"].row = row;
    m_groupCompanies[L"0"];
    // The hidden row cannot be clicked open, so its companies are asked for at once. With groups
    // present, OnCompanyRowClick asks for them when a group is first clicked.
    if (m_owner) m_owner->GetGroupCompanies(L"0", L"0");
    return;
  }
  Json::Value groups;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string text = WideToAnsi(items[0]);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The reply is one JSON object with the group ids as names and the group names in base64 as
  // values: id "5" with "QUJD" gives a row "ABC". Anything else is replaced by an empty object, as
  // getMemberNames needs one, and only the ungrouped row appears.
  if (!reader->parse(text.data(), text.data() + text.size(), &groups, &errors) || !groups.isObject()) {
    WriteLog(L"company groups: the reply is no JSON object, no groups shown", kLogTag);
    groups = Json::Value(Json::objectValue);
  }
  for (const std::string& id : groups.getMemberNames()) {
    const Json::Value& name = groups[id];
    const std::wstring shown = name.isString() ? Base64ToWStr(AnsiToWide(name.asString())) : std::wstring();
    m_companyGroups[AnsiToWide(id)].row =
        m_companies->AddCompanyNode(true, false, ShownAsText(shown), 0, nullptr, true, false);
  }
  m_companyGroups[L"0"].row = m_companies->AddCompanyNode(true, false, ungroupedName, 0, nullptr, true, false);
  // The index operator creates an empty company list for every group, so each id has its entry
  // before companies arrive.
  for (const auto& [id, record] : m_companyGroups) m_groupCompanies[id];
}

// Opens or closes a group, and asks for its companies from the stored offset while the row has no
// children. The offset "end" means there is nothing more to get, so an empty group is not asked
// for again.
void CZTUserListUI::OnCompanyRowClick(CControlUI* row) {
  if (!m_companies || !row || m_companies->GetItemIndex(row) < 0) return;
  if (!Is(row->GetClass(), L"ListContainerElementUI")) return;
  auto* node = reinterpret_cast<UserListNode*>(row->GetTag());
  if (!node) return;
  m_companies->SetCompanyGroupExpanded(node, !node->expanded);
  for (const auto& [id, record] : m_companyGroups) {
    if (record.row != node) continue;
    if (node->children.empty() && record.nextOffset != L"end" && m_owner) {
      m_owner->GetGroupCompanies(id, record.nextOffset);
    }
    return;
  }
}

// A press on "user_ID_more" opens the list of a contact's ids at the cursor. A press anywhere else
// closes an open list and stays unhandled, so that it still reaches the control under it.
void CZTUserListUI::ShowIDList(POINT point, BOOL& handled) {
  CControlUI* control = m_paintManager ? m_paintManager->FindControl(point) : nullptr;
  if (!control || !Is(control->GetName(), L"user_ID_more")) {
    if (m_idList && IsWindow(m_idList->GetHWND())) m_idList->Close(1);
    handled = FALSE;
    return;
  }
  const auto* customer = reinterpret_cast<const ZTCustomerInfo*>(control->GetTag());
  // With a single id or none there is no choice to offer.
  if (!customer || customer->uniqueIds.size() <= 1) return;
  if (!m_idList) {
    POINT cursor{};
    GetCursorPos(&cursor);
    // The record borrows the contact's id map and does not copy it, so the list must be closed
    // before that contact is freed, as OnCompanyGroupsLoaded does.
    m_idListRecord.uniqueIds = &customer->uniqueIds;
    m_idListRecord.companyName = customer->companyName;
    m_idList = new CZTIDListDlg(&m_idListRecord, cursor.x, cursor.y, this);
    m_idList->CreateWithStyle(m_mainWindow, L"");
  }
  m_idList->ShowWindow(true);
  handled = TRUE;
}

void CZTUserListUI::OnIDListClosed(CZTIDListDlg* popup) {
  // The member is cleared before the delete, so ShowIDList finds no list and makes a new one next
  // time.
  if (!m_idList || popup != m_idList) return;
  m_idList = nullptr;
  delete popup;
}

void CZTUserListUI::OnIDChosen(const std::wstring& uniqueId, const std::wstring& connectText) {
  if (m_owner) m_owner->ConnectToId(uniqueId, connectText);
}

void CZTUserListUI::OnCompanyInfo(const std::vector<std::wstring>& items) {
  // An answer that comes after the dialog has closed is dropped.
  if (m_companyInfoDlg) m_companyInfoDlg->SetCompanyInfo(items);
}

void CZTUserListUI::ShowCompanyInfoDialog() {
  if (!m_companyInfoDlg) m_companyInfoDlg = new CZTCompanyInfoDlg(this);
  ShowDialog(m_companyInfoDlg);
}

void CZTUserListUI::OnCompanyInfoDlgClosed(CZTCompanyInfoDlg* dialog) {
  if (dialog != m_companyInfoDlg) return;
  m_companyInfoDlg = nullptr;
  delete dialog;
}
