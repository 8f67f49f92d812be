// The main window as owner of the contacts controller: the web requests, messages and
// connections the controller asks for, the replies about contacts, and the contact menu.
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/main/CZTMainDlg.h"
#include "ui/shell/CZTMenuDlg.h"
#include "ui/shell/ui_helpers.h"

using namespace DuiLib;

namespace {

// Turns what the contacts controller asks for into web requests and brings the replies back to it,
// once result.ok holds and the controller exists. Two members bridge the time between asking and
// answering: m_pendingCustomer holds a customer being added, and m_deleteGroupId a group whose
// deletion awaits confirmation. The contact menu works in the same way: ShowContactMenu stores the
// list kind in m_menuKind, and OnContactMenuChoice reads it when an entry is picked. The two ways
// of connecting here cancel a running connection first, which must happen before the ID field is
// overwritten.
constexpr int kContactMenuWidth = 126;
// The context of the contacts' company information request (the waiting list's is 1).
constexpr int kContactsCompanyInfo = 2;
constexpr int kWaitingCompanyInfo = 1;

// "%s" in a language text filled with the value.
std::wstring Fill(std::wstring text, const std::wstring& value) {
  // Replaces just the first "%s"; a text without one comes back unchanged. The value is inserted
  // as plain text and not read as a format, so percent signs in a group name stay as they are.
  // With "delete %s?" and "North", at is 7 and the result is "delete North?".
  const size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// DuiLib asks this while building the window from its layout, for control classes it does not know
// itself. Names other than UserList must go on to the base class, or its own custom controls would
// be missing.
CControlUI* CZTMainDlg::CreateControl(LPCTSTR pstrClass) {
  if (pstrClass && EqualNoCase(pstrClass, L"UserList")) return new CUsersUI(&m_PaintManager);
  return CZTWindowImplBase::CreateControl(pstrClass);
}

// ---- CZTUserListUICallback ----

void CZTMainDlg::UpdateRecentIdNames(const std::wstring& customerId, const std::wstring& companyName,
                                     const std::wstring& computerName) {
  // One index serves three places: entry i of m_recentIds, the setting uniqueid_i and item i of
  // the combo box. They must keep the same order, or a new name would be written over another
  // customer's entry. The search ends at the first entry with this ID.
  for (size_t i = 0; i < m_recentIds.size(); ++i) {
    ZTRecentIdEntry& entry = m_recentIds[i];
    if (entry.customerId != customerId) continue;
    // With both names unchanged, neither the settings nor the controls are touched.
    if (entry.companyName == companyName && entry.computerName == computerName) return;
    entry.companyName = companyName;
    entry.computerName = computerName;
    const std::wstring text = entry.GetDisplayText();
    m_ini.WriteString(AccountSection(), L"uniqueid_" + std::to_wstring(i), text);
    if (m_comboId) {
      if (CControlUI* item = m_comboId->GetItemAt(static_cast<int>(i))) item->SetText(text.c_str());
    }
    // The ID field is rewritten just when its ID part is this customer's, so an ID the user is
    // typing for someone else is not replaced.
    std::wstring typedId;
    std::wstring typedProxy;
    SplitIdText(EditIdText(), typedId, typedProxy);
    if (typedId == customerId && m_editId) m_editId->SetText(text.c_str());
    return;
  }
}

void CZTMainDlg::SaveRecentContacts(const std::list<ZTCustomerInfo*>& recent) {
  const std::wstring section = AccountSection();
  // Walks uniqueid_0, uniqueid_1 and so on until a key gives no text, so the stored entries have
  // to be numbered without gaps: with 0, 1 and 3 stored, entry 3 is not reached.
  for (int i = 0;; ++i) {
    const std::wstring key = L"uniqueid_" + std::to_wstring(i);
    const std::wstring text = m_ini.GetString(section, key);
    if (text.empty()) break;
    ZTRecentIdEntry entry;
    entry.ParseDisplayText(text);
    for (const ZTCustomerInfo* customer : recent) {
      // The first customer with the same ID supplies the names. An entry without a match keeps its
      // stored text.
      if (customer->customerId != entry.customerId) continue;
      entry.companyName = customer->companyName;
      entry.computerName = customer->computerName;
      m_ini.WriteString(section, key, entry.GetDisplayText());
      break;
    }
  }
  // The combo box and m_recentIds are emptied together before the settings are read again, as
  // their indexes have to agree.
  if (m_comboId) m_comboId->RemoveAll();
  m_recentIds.clear();
  LoadRecentIds();
}

// Without a profile the CRM flag goes out as false; the other requests here that carry the flag do
// the same.
void CZTMainDlg::GetGroupCustomers(const std::wstring& groupId) {
  GetUsersByGroup(groupId, m_profile && m_profile->m_crmMode != 0);
}

void CZTMainDlg::ShowAlreadyInGroup(const std::wstring& groupName) {
  ShowBox(Fill(Text(L"no_add", L"该客户已经属于 %s 分组了，不能继续添加"), groupName));
}

void CZTMainDlg::RenameGroup(const std::wstring& groupId, const std::wstring& newName) {
  RenameUserGroup(groupId, newName);
}

void CZTMainDlg::CreateGroup(const std::wstring& groupName) { AddUserGroup(groupName); }

void CZTMainDlg::ModifyCustomer(const std::wstring& groupId, const ZTCustomerInfo& customer) {
  // The recent IDs are updated at once, without waiting for the reply to the request. The company
  // name is no part of the request and goes to the recent entry alone.
  ModifyGroupCustomerInfo(customer.customerId, groupId, customer.computerName, customer.contactName, customer.phone);
  UpdateRecentIdNames(customer.customerId, customer.companyName, customer.computerName);
}

void CZTMainDlg::GetCompanyInfo(const std::wstring& customerId, const std::wstring& companyId) {
  if (!m_profile) return;
  // The context comes back in result.context, where OnGetUserCompanyInfo uses it to tell this
  // answer from one for the waiting list.
  GetUserCompanyInfo(m_profile->login_name, m_profile->company_id, customerId, companyId, kContactsCompanyInfo);
}

void CZTMainDlg::AddCustomer(const std::wstring& customerId, const std::wstring& computerName,
                             const std::wstring& contactName, const std::wstring& phone, const std::wstring& groupId) {
  // Kept before the request goes out, because OnAddRecentContacts hands this copy to the
  // controller and takes nothing but the success flag from the reply.
  m_pendingCustomer = ZTPendingCustomer{customerId, computerName, contactName, phone, groupId};
  AddRecentContacts(groupId, customerId, computerName, contactName, phone);
}

void CZTMainDlg::GetCompanyContacts(const std::wstring& companyIds, int context) {
  GetClientByCompanyId(companyIds, context, m_profile && m_profile->m_crmMode != 0);
}

void CZTMainDlg::GetGroupCompanies(const std::wstring& groupId, const std::wstring& offset) {
  GetCompanyInfoByGroupId(groupId, offset, m_profile && m_profile->m_crmMode != 0);
}

void CZTMainDlg::SearchCompanies(int searchKind, const std::wstring& text) {
  SearchCompanyContactor(searchKind, text, m_profile && m_profile->m_crmMode != 0);
}

void CZTMainDlg::GetCompanyGroups() { GetAllUserGroup(); }

// A disabled connect button is the sign of a running attempt. The ID to cancel is read from the ID
// field, so callers must run this before they put a new text there. The reset timer is stopped as
// well, so that it does not fire into the attempt that follows.
void CZTMainDlg::CancelRunningConnect() {
  if (m_connectButton && !m_connectButton->IsEnabled() && !EditIdText().empty()) {
    CancelConnect(EditIdText());
    KillTimer(kConnectResetTimer);
  }
}

// The display text is for the ID field, while the connection itself is started with the bare ID.
void CZTMainDlg::ConnectToId(const std::wstring& id, const std::wstring& displayText) {
  if (id.empty()) return;
  SelectOption(L"opt_main", true);
  ShowPage(kPageRemote);
  CancelRunningConnect();
  if (m_editId) m_editId->SetText(displayText.c_str());
  StartConnect(id, nullptr, false);
}

// ---- replies ----

void CZTMainDlg::OnGetAllGroups(const ZTWebResult& result) {
  // The refresh click disabled opt_refresh1. After a success the controller takes over with the
  // groups; otherwise the button is enabled here, so the user can try again.
  if (result.ok && IsWindow(m_hWnd) && m_userList) {
    m_userList->OnGroupsLoaded(result.items);
    return;
  }
  SetEnabledIf(L"opt_refresh1", true);
}

void CZTMainDlg::OnGetUsersByGroup(const ZTWebResult& result) {
  // A reply may come when the window or the controller is already gone, hence both tests besides
  // result.ok.
  if (result.ok && IsWindow(m_hWnd) && m_userList) m_userList->OnGroupCustomersLoaded(result.items);
}

void CZTMainDlg::OnAddUserGroup(const ZTWebResult& result) {
  // The controller gets the new group just when the reply has exactly two items; other sizes are
  // dropped.
  if (result.ok && IsWindow(m_hWnd) && result.items.size() == 2 && m_userList) m_userList->OnGroupCreated(result.items);
}

void CZTMainDlg::OnDelUserGroup(const ZTWebResult& result) {
  // The first item must exist and hold text before the controller is told to remove a group.
  if (result.ok && !result.items.empty() && !result.items[0].empty() && m_userList) {
    m_userList->OnGroupDeleted(result.items);
  }
}

void CZTMainDlg::OnAddRecentContacts(const ZTWebResult& result) {
  if (result.ok && m_userList) m_userList->OnCustomerAdded(m_pendingCustomer);
}

void CZTMainDlg::OnGetUserCompanyInfo(const ZTWebResult& result) {
  // Both users of this request share one reply method. The context picks the receiver: 1 goes to
  // the waiting list and 2 to the contacts.
  if (result.ok && result.context == kWaitingCompanyInfo && m_waiting) m_waiting->SetServicePeriod(result.items);
  if (result.ok && result.context == kContactsCompanyInfo && m_userList) m_userList->OnCompanyInfo(result.items);
}

// ---- the contact menu ----

void CZTMainDlg::ShowContactMenu(int x, int y, int listKind) {
  // Stored first, because the menu later reports just a menu ID and an item ID. The choice then
  // finds the selected row through this kind.
  m_menuKind = listKind;
  if (!m_userList || !m_profile) return;
  // Connecting needs the right to connect to customers and also the absence of the bar on
  // connecting by ID.
  const bool canConnect = m_profile->m_rights.connectCustomers && !m_profile->m_rights.connectByIdBarred;
  std::vector<ZTMenuItemInfo> entries;
  std::vector<ZTMenuItemInfo> submenu;
  const bool showDetail = !CZTOEM::GetInstance().GetValue(L"crm_user_url", L"").empty();
  if (!m_userList->BuildContactMenu(m_chatRecord, OwnAccount(), m_online, showDetail, entries, submenu, listKind,
                                    canConnect)) {
    return;
  }
  auto* menu = new CZTMenuDlg(kContactMenu, nullptr, this, false, false);
  menu->Popup(m_hWnd, x, y, kContactMenuWidth, entries, true);
}

void CZTMainDlg::OnContactMenuChoice(int menuId, int itemId) {
  if (!m_userList) return;
  // The recent list and the contact lists share these item IDs, so the menu ID decides which
  // selection an entry acts on. Entries about groups do nothing for the recent list.
  const bool recent = menuId == kRecentMenu;
  switch (itemId) {
    case CZTUserListUI::kMenuConnect:
      if (recent) {
        ConnectSelectedRecent();
      } else {
        ConnectSelectedCustomer(menuId);
      }
      return;
    case CZTUserListUI::kMenuRemoteBoot:
      StartRemotePowerOn(recent);
      return;
    case CZTUserListUI::kMenuDetail:
      m_userList->OpenCrmCustomerPage(recent, m_menuKind);
      return;
    case CZTUserListUI::kMenuChatRecord:
      if (m_profile) {
        m_userList->ShowChatRecord(m_chatRecord, OwnAccount(),
                                   m_profile->real_name.empty() ? m_profile->login_name : m_profile->real_name, recent,
                                   m_menuKind);
      }
      return;
    case CZTUserListUI::kMenuViewEdit:
      m_userList->ShowCustomerInfoDialog(recent, m_menuKind);
      return;
    case CZTUserListUI::kMenuDelete:
      // Deleting does not remove the customer: it moves the row to the ungrouped group, with the
      // same request as a move to another group.
      if (!recent) MoveSelectedCustomer(menuId, m_userList->GetUngroupedGroup());
      return;
    case CZTUserListUI::kMenuNewGroup:
      if (!recent) m_userList->ShowCreateGroupDialog();
      return;
    case CZTUserListUI::kMenuDeleteGroup:
      if (!recent && m_menuKind == CZTUserListUI::kContacts) AskDeleteGroup();
      return;
    case CZTUserListUI::kMenuRenameGroup:
      if (!recent && m_menuKind == CZTUserListUI::kContacts) m_userList->ShowRenameGroupDialog(m_menuKind);
      return;
    case CZTUserListUI::kMenuAddMember:
      if (!recent) {
        // Leads the user to the recent contacts, the same tab 2 that a click on opt_recent opens.
        SelectTab(L"switch_user", 2);
        SelectOption(L"opt_recent", true);
      }
      return;
    default:
      break;
  }
  // IDs from kMenuFirstGroup upwards stand for groups, and the distance is the group's index:
  // kMenuFirstGroup + 2 means GetGroupAt(2). The fixed entries have returned from the switch
  // before this. A recent contact is added to the group, while a listed customer is moved there.
  if (itemId >= CZTUserListUI::kMenuFirstGroup) {
    CZTGroup* target = m_userList->GetGroupAt(itemId - CZTUserListUI::kMenuFirstGroup);
    if (recent) {
      AddSelectedRecentToGroup(target);
    } else {
      MoveSelectedCustomer(menuId, target);
    }
    return;
  }
  WriteLog(L"contact menu entry " + std::to_wstring(itemId) + L" belongs to a part of the contacts not here", L"ui");
}

void CZTMainDlg::ConnectSelectedCustomer(int menuId) {
  if (menuId != kContactMenu) return;
  CControlUI* row = nullptr;
  CZTGroup* group = nullptr;
  ZTCustomerInfo* customer = nullptr;
  // Fails when nothing suitable is selected in the list of this kind; row, group and customer are
  // used only after it succeeds.
  if (!m_userList->GetSelected(m_menuKind, row, group, customer)) return;
  std::wstring text;
  if (m_menuKind == CZTUserListUI::kContacts) {
    text = customer->GetConnectText();
  } else {
    // A company's contact: its first unique id, the company and that id's note.
    if (customer->uniqueIds.empty() || customer->uniqueIds.begin()->first.empty()) return;
    const auto& first = *customer->uniqueIds.begin();
    // For ID 12345 with the note "desk" in the group "North" this gives "12345 North(desk)".
    text = first.first + L" " + group->groupName + L"(" + first.second + L")";
  }
  SelectOption(L"opt_main", true);
  ShowPage(kPageRemote);
  // Has to precede the SetText below, as the ID to cancel is still read from the field.
  CancelRunningConnect();
  if (m_editId) m_editId->SetText(text.c_str());
  StartConnect(text, nullptr, false);
}

void CZTMainDlg::MoveSelectedCustomer(int menuId, CZTGroup* target) {
  // The target is null when the group was not found, and then nothing moves.
  if (!target || menuId != kContactMenu) return;
  ZTCustomerInfo* moved = nullptr;
  std::wstring oldGroupId;
  // The controller moves the row in its own lists first and reports the customer and the group it
  // left; the request below then tells the server.
  if (!m_userList->MoveCustomer(target, m_menuKind, moved, oldGroupId)) return;
  // An empty old group means the customer was in no group. The request names a source group, so
  // the ungrouped group's ID stands in.
  if (oldGroupId.empty()) {
    CZTGroup* ungrouped = m_userList->GetUngroupedGroup();
    if (!ungrouped) return;
    oldGroupId = ungrouped->groupId;
  }
  AddUserToGroup(oldGroupId, target->groupId, moved->customerId);
}

void CZTMainDlg::AskDeleteGroup() {
  CZTGroup* group = m_userList->GetSelectedGroup(m_menuKind);
  if (!group) return;
  // The ID is copied instead of keeping the group pointer, because the answer comes later through
  // OnMessageBoxResult, and the selection may have changed by then.
  m_deleteGroupId = group->groupId;
  auto* box = new CZTMessageBoxDlg(true, L"message_box_deletegroup.xml",
                                   Fill(Text(L"delete_group", L"确定要删除分组 %s 吗"), group->groupName), true, 0,
                                   kDeleteGroupBox, this);
  box->CreateWithStyle(nullptr, L"");
  box->ShowWindow(true);
  box->CenterWindow();
  SetForegroundWindow(box->GetHWND());
}

void CZTMainDlg::OnMessageBoxResult(int callerId, bool ok) {
  // The tip box stops the tray icon whatever the answer, while a group is deleted only on a
  // confirmation. The group leaves the list later, when OnDelUserGroup gets the reply.
  if (callerId == kQuestionTipBox) {
    if (m_owner) m_owner->StopTrayMessageIcon();
  } else if (callerId == kDeleteGroupBox && ok) {
    DelUserGroup(m_deleteGroupId);
  }
}
