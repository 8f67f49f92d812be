// The agent's customer groups on the main window's contacts page: the groups and customers
// from the web API's replies, the rows they make, the contact menu with its group and customer
// actions and the requests they send, the search of the own customers, the ID search list's
// contacts and the names stored with a connected ID; the tree control's selection and wheel.
#include <json/json.h>

#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/tests/main_fixture.h"
#include "ui/main/tests/main_sign_in_fixture.h"

namespace main_test {
namespace {

using DuiLib::CUsersUI;
using DuiLib::UserListNode;

std::wstring B64(const std::wstring& text) { return WStrToBase64(text); }

std::wstring GroupRow(const std::wstring& id, const std::wstring& name, const std::wstring& type) {
  return id + L":" + B64(name) + L":" + type;
}

struct Customer {
  std::wstring group, id, contact, computer, company;
  std::wstring lastAgent = L"agent01";
  std::wstring powerOn = L"0";
};

// A customers row as the web API sends it: 14 pieces, every one base64, the MAC address twice.
std::wstring CustomerRow(const Customer& c, size_t pieces = 14) {
  const std::vector<std::wstring> all = {c.group,       c.id,     L"",       c.contact, L"13800000000",
                                         L"2026-12-20 09:30:00", c.lastAgent, L"agent02", c.computer, c.company,
                                         c.powerOn,     L"",      L"R1",     B64(L"00:11:22:33:44:55")};
  std::wstring row;
  for (size_t i = 0; i < pieces; ++i) row += (i ? L":" : L"") + B64(all[i]);
  return row;
}

// The groups A and B, the default and the ungrouped group, as the web API lists them.
const std::vector<std::wstring> kGroups = {GroupRow(L"11", L"北京客户", L"1"), GroupRow(L"90", L"x", L"99"),
                                           GroupRow(L"91", L"x", L"999"), GroupRow(L"12", L"上海客户", L"1")};

class ContactsTest : public MainWindowTest {
 protected:
  UiWindow OpenContacts() {
    UiWindow ui = Open();
    EXPECT_TRUE(ui.Control(L"opt_contacter").Click());
    EXPECT_TRUE(ui.Control(L"opt_mycontacts").Click());
    m_contacts = m_window->GetUserListUI();
    EXPECT_NE(m_contacts, nullptr);
    return ui;
  }
  void LoadStandard() {
    m_window->OnGetAllGroups(Reply(true, kGroups));
    m_window->OnGetUsersByGroup(Reply(true, {CustomerRow({L"11", L"100000001", L"王先生", L"", L"星河科技"}),
                                             CustomerRow({L"11", L"100000002", L"李女士", L"FRONT-PC", L"星河科技"})}));
    m_window->OnGetUsersByGroup(Reply(true, {CustomerRow({L"12", L"100000003", L"赵先生", L"LAB-1", L"东方电子"})}));
    UiDriver::Pump();
  }
  CUsersUI* Tree() const { return m_contacts->GetContactsTree(); }
  // The rows of the tree from the top: a group's name, or "  " and a customer's ID.
  std::vector<std::wstring> RowTexts(const UiWindow& ui) const {
    std::vector<std::wstring> rows;
    for (int i = 0; i < Tree()->GetCount(); ++i) {
      UiControl row(Tree()->GetItemAt(i), ui.hwnd());
      auto* node = reinterpret_cast<UserListNode*>(row.Tag());
      rows.push_back(node->isGroup ? row.Child(L"user_group_name").Text() : L"  " + row.Child(L"user_ID").Text());
    }
    return rows;
  }
  int RowOf(const std::wstring& id) const {
    ZTCustomerInfo* customer = m_contacts->FindCustomerInGroups(id);
    return customer ? Tree()->RowIndex(customer->row) : -1;
  }
  int GroupRowOf(const std::wstring& groupId) const {
    CZTGroup* group = m_contacts->FindGroupById(groupId);
    return group ? Tree()->RowIndex(group->groupNode) : -1;
  }
  // Right click on the row, then the menu entry with that id.
  bool ChooseFromMenu(UiWindow& ui, int row, int entry) {
    auto* node = reinterpret_cast<UserListNode*>(Tree()->GetItemAt(row)->GetTag());
    Tree()->SetNodeExpanded(node->parent, true);
    Tree()->SelectItem(row, false, false);
    UiDriver::Pump();
    ui.Paint();
    if (!UiControl(Tree()->GetItemAt(row), ui.hwnd()).RightClick()) {
      ADD_FAILURE() << "no right click on row " << row;
      return false;
    }
    // The menu and its "move to" submenu are both menu windows.
    UiDriver::Pump();
    if (ChooseMenuEntry(entry)) return true;
    ADD_FAILURE() << "no menu entry " << entry << " on row " << row;
    return false;
  }
  std::string LastTarget(const std::string& page) const {
    for (auto it = m_web.specs.rbegin(); it != m_web.specs.rend(); ++it) {
      if (RecordingWeb::Page(*it) == page) return it->target;
    }
    return "";
  }
  static std::string Query(const std::string& target, const std::string& key) {
    const size_t at = target.find(key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t end = target.find('&', at);
    return target.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
  }

  CZTUserListUI* m_contacts = nullptr;
};

TEST_F(ContactsTest, GroupsReplyKeepsTheDefaultAndUngroupedLastAndAsksForTheirCustomers) {
  UiWindow ui = OpenContacts();
  EXPECT_FALSE(ui.Control(L"_mycantact_list").Visible());  // until its data arrives
  std::vector<std::wstring> rows = kGroups;
  rows.push_back(L"13::1");   // no name
  rows.push_back(L"14:QQ=="); // two pieces
  m_web.specs.clear();
  m_window->OnGetAllGroups(Reply(true, rows));
  std::vector<std::wstring> names;
  for (CZTGroup* group : m_contacts->Groups()) names.push_back(group->groupName);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"北京客户", L"上海客户", L"默认分组", L"未分组"}));
  EXPECT_EQ(RowTexts(ui), (std::vector<std::wstring>{L"北京客户", L"上海客户", L"默认分组"}));
  EXPECT_EQ(m_web.Count("GetUsersByGroup_v3_7_1.php"), 3u);
  EXPECT_EQ(Query(m_web.specs[0].target, "GroupID"), "11");
  EXPECT_TRUE(ui.Control(L"_mycantact_list").Visible());
  EXPECT_TRUE(ui.Control(L"opt_refresh1").Enabled());
  // A failed reply enables the refresh button and changes nothing.
  ui.Control(L"opt_refresh1").get()->SetEnabled(false);
  m_window->OnGetAllGroups(Reply(false, {}));
  EXPECT_TRUE(ui.Control(L"opt_refresh1").Enabled());
  EXPECT_EQ(m_contacts->Groups().size(), 4u);
}

TEST_F(ContactsTest, CustomerRowsShowTheReplysFieldsComputerNamesFirst) {
  UiWindow ui = OpenContacts();
  m_window->OnGetAllGroups(Reply(true, kGroups));
  Customer noAgent{L"11", L"100000009", L"周先生", L"", L"星河科技"};
  noAgent.lastAgent = L"";
  noAgent.powerOn = L"1";
  m_window->OnGetUsersByGroup(Reply(true, {CustomerRow({L"11", L"100000008", L"short", L"", L""}, 13),
                                           CustomerRow(noAgent),
                                           CustomerRow({L"11", L"100000002", L"李女士", L"FRONT-PC", L"星河科技"})}));
  EXPECT_EQ(RowTexts(ui), (std::vector<std::wstring>{L"北京客户", L"  100000002", L"  100000009", L"上海客户",
                                                     L"默认分组"}));
  const ZTCustomerInfo* customer = m_contacts->FindCustomerInGroups(L"100000009");
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->lastAgent, L"agent02");  // piece 6 empty: piece 7
  EXPECT_EQ(customer->macAddress, L"00:11:22:33:44:55");
  EXPECT_EQ(customer->groupName, L"北京客户");
  EXPECT_TRUE(customer->powerOn);
  UiControl row(customer->rowControl, ui.hwnd());
  EXPECT_EQ(row.Child(L"user_contacter").RawText(), L"周先生<i remote_boot.png>");
  EXPECT_EQ(row.Child(L"user_last_servicetime").Text(), L"12-20 09:30");
  EXPECT_EQ(row.Child(L"user_phone").ToolTip(), L"13800000000");
  EXPECT_EQ(m_contacts->FindCustomerInGroups(L"100000008"), nullptr);
  // A group's customers show when the agent opens it, and hide again.
  EXPECT_FALSE(row.Visible());
  ui.Paint();
  ASSERT_TRUE(UiControl(Tree()->GetItemAt(0), ui.hwnd()).Click());
  EXPECT_TRUE(row.Visible());
  EXPECT_NE(UiControl(Tree()->GetItemAt(0), ui.hwnd()).Child(L"user_group_name").RawText().find(L"list_icon_b"),
            std::wstring::npos);
  ASSERT_TRUE(UiControl(Tree()->GetItemAt(0), ui.hwnd()).Click());
  EXPECT_FALSE(row.Visible());
  // Bound to another company in a chat window: the record takes the new name.
  m_window->UpdateCustomerCompany(L"100000009", L"银河商贸");
  EXPECT_EQ(customer->companyName, L"银河商贸");
  m_window->UpdateCustomerCompany(L"100000077", L"无此客户");
  m_window->UpdateCustomerCompany(L"", L"无此客户");
}

TEST_F(ContactsTest, BadRepliesAreShownAsTextOnceWithoutHanging) {
  UiWindow ui = OpenContacts();
  const std::wstring longName(10000, L'长');
  m_window->OnGetAllGroups(Reply(true, {GroupRow(L"11", L"<i evil.png>{b}组", L"1"), GroupRow(L"90", L"x", L"99"),
                                        GroupRow(L"91", L"x", L"999"), GroupRow(L"12", longName, L"1")}));
  // A customer twice, a markup name, a name of 10,000 characters.
  m_window->OnGetUsersByGroup(Reply(true, {CustomerRow({L"11", L"100000001", L"<i evil.png>王", L"", L""}),
                                           CustomerRow({L"11", L"100000001", L"again", L"", L""}),
                                           CustomerRow({L"11", L"100000002", longName, L"PC", L""})}));
  const ZTCustomerInfo* first = m_contacts->FindCustomerInGroups(L"100000001");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->contactName, L"<i evil.png>王");
  // Shown as the text it is: no picture comes out of a name.
  const std::wstring shown = UiControl(first->rowControl, ui.hwnd()).Child(L"user_contacter").Text();
  EXPECT_NE(shown.find(L"evil.png>王"), std::wstring::npos) << shown;
  EXPECT_NE(UiControl(Tree()->GetItemAt(0), ui.hwnd()).Child(L"user_group_name").Text().find(L"evil.png>"),
            std::wstring::npos);
  EXPECT_EQ(RowTexts(ui).size(), 5u);  // two groups with their customers, the default group
  EXPECT_EQ(m_contacts->FindCustomerInGroups(L"100000002")->contactName.size(), 10000u);
  EXPECT_NE(Log().find(L"1 customers named twice, shown once"), std::wstring::npos);

  // 100,000 rows in one reply: all go into the group that the first row names.
  std::vector<std::wstring> many;
  for (int i = 0; i < 100000; ++i) many.push_back(CustomerRow({L"12", std::to_wstring(200000000 + i), L"c", L"", L""}));
  m_window->OnGetUsersByGroup(Reply(true, many));
  EXPECT_EQ(m_contacts->FindGroupById(L"12")->customers.size(), 100000u);
  EXPECT_EQ(Tree()->GetCount(), 100005);
  EXPECT_NE(m_contacts->FindCustomerInGroups(L"200099999"), nullptr);
}

TEST_F(ContactsTest, GroupsAreCreatedRenamedAndDeletedThroughTheMenuAndTheServer) {
  UiWindow ui = OpenContacts();
  LoadStandard();
  // Create: the dialog's name goes to the server; its reply places the group before the default.
  ASSERT_TRUE(ChooseFromMenu(ui, GroupRowOf(L"11"), CZTUserListUI::kMenuNewGroup));
  UiWindow create = UiDriver::FindWindow(L"CZTCreateGroupDlg");
  ASSERT_TRUE(create);
  ASSERT_TRUE(create.Control(L"group_name").Type(L"广州客户"));
  ASSERT_TRUE(create.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTCreateGroupDlg"));
  EXPECT_EQ(m_contacts->GetCreateGroupDialog(), nullptr);
  const std::string created = LastTarget("AddUserGroup_v3_3.php");
  EXPECT_NE(Query(created, "GroupName"), "<none>");
  m_window->OnAddUserGroup(Reply(true, {B64(L"广州客户"), L"13"}));
  std::vector<std::wstring> names;
  for (CZTGroup* group : m_contacts->Groups()) names.push_back(group->groupName);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"北京客户", L"上海客户", L"广州客户", L"默认分组", L"未分组"}));
  EXPECT_EQ(RowTexts(ui), (std::vector<std::wstring>{L"北京客户", L"  100000002", L"  100000001", L"上海客户",
                                                     L"  100000003", L"广州客户", L"默认分组"}));

  // Rename: the row's label and the server get the new name.
  ASSERT_TRUE(ChooseFromMenu(ui, GroupRowOf(L"12"), CZTUserListUI::kMenuRenameGroup));
  UiWindow rename = UiDriver::FindWindow(L"CZTRenameGroupDlg");
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename.Control(L"edit_newname").Text(), L"上海客户");
  rename.Control(L"edit_newname").get()->SetText(L"");
  ASSERT_TRUE(rename.Control(L"edit_newname").Type(L"华东客户"));
  ASSERT_TRUE(rename.Key(VK_RETURN));
  UiDriver::Pump();
  EXPECT_EQ(UiControl(Tree()->GetItemAt(GroupRowOf(L"12")), ui.hwnd()).Child(L"user_group_name").Text(), L"华东客户");
  EXPECT_EQ(Query(LastTarget("RenameUserGroup.php"), "GroupID"), "12");
  EXPECT_EQ(m_contacts->GetRenameGroupDialog(), nullptr);

  // Delete: asked first; only OK sends; the reply moves the customers to the default group.
  const size_t before = m_web.Count("DelUserGroup.php");
  ASSERT_TRUE(ChooseFromMenu(ui, GroupRowOf(L"11"), CZTUserListUI::kMenuDeleteGroup));
  UiWindow question = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(question);
  EXPECT_NE(question.Dump().find(L"确定要删除分组 北京客户 吗"), std::wstring::npos);
  ASSERT_TRUE(question.Control(L"btn_cancel").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_web.Count("DelUserGroup.php"), before);
  ASSERT_TRUE(ChooseFromMenu(ui, GroupRowOf(L"11"), CZTUserListUI::kMenuDeleteGroup));
  question = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(question);
  ASSERT_TRUE(question.Control(L"btn_yes").Click());
  UiDriver::Pump();
  EXPECT_EQ(Query(LastTarget("DelUserGroup.php"), "GroupID"), "11");
  m_window->OnDelUserGroup(Reply(true, {L"11"}));
  EXPECT_EQ(m_contacts->FindGroupById(L"11"), nullptr);
  EXPECT_EQ(m_contacts->FindCustomerInGroups(L"100000001")->groupName, L"默认分组");
  EXPECT_EQ(RowTexts(ui), (std::vector<std::wstring>{L"华东客户", L"  100000003", L"广州客户", L"默认分组",
                                                     L"  100000001", L"  100000002"}));
  // The default group cannot be renamed or deleted.
  Tree()->SelectItem(GroupRowOf(L"90"), false, false);
  std::vector<ZTMenuItemInfo> entries;
  std::vector<ZTMenuItemInfo> submenu;
  ASSERT_TRUE(m_contacts->BuildContactMenu(nullptr, L"", true, false, entries, submenu, 0, true));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_FALSE(entries[1].enabled);
  EXPECT_FALSE(entries[2].enabled);
}

TEST_F(ContactsTest, CustomersMoveBetweenGroupsAndAreRemovedAndAddedAgain) {
  UiWindow ui = OpenContacts();
  LoadStandard();
  // Entry 12 + p moves to the group at position p; the server hears old and new group.
  ASSERT_TRUE(ChooseFromMenu(ui, RowOf(L"100000003"), CZTUserListUI::kMenuFirstGroup + 0));
  std::string moved = LastTarget("AddUserToGroup_v3_3.php");
  EXPECT_NE(moved.find("=12&"), std::string::npos) << moved;
  EXPECT_NE(moved.find("=11&"), std::string::npos) << moved;
  EXPECT_NE(moved.find("100000003"), std::string::npos) << moved;
  EXPECT_EQ(m_contacts->FindCustomerInGroups(L"100000003")->groupId, L"11");
  EXPECT_EQ(RowTexts(ui), (std::vector<std::wstring>{L"北京客户", L"  100000002", L"  100000001", L"  100000003",
                                                     L"上海客户", L"默认分组"}));
  // Delete: into the ungrouped group, without a row.
  ASSERT_TRUE(ChooseFromMenu(ui, RowOf(L"100000001"), CZTUserListUI::kMenuDelete));
  EXPECT_NE(LastTarget("AddUserToGroup_v3_3.php").find("=91&"), std::string::npos);
  ZTCustomerInfo* removed = m_contacts->FindCustomerInGroups(L"100000001");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->groupId, L"91");
  EXPECT_EQ(removed->row, nullptr);
  // Adding an id of group A is refused with a message; the removed one is asked for.
  m_contacts->OnAddCustomer(L"100000002", L"", L"", L"");
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"该ID已存在于 北京客户 中，无法添加！"), std::wstring::npos);
  box.Close();
  EXPECT_EQ(m_web.Count("AddRecentContacts.php"), 0u);
  ASSERT_TRUE(ui.Control(L"user_add").Click());
  UiWindow add = UiDriver::FindWindow(L"CZTAddUserDlg");
  ASSERT_TRUE(add);
  add.Control(L"edit_ID").Type(L"100000001");
  add.Control(L"edit_contacter").Type(L"王先生");
  ASSERT_TRUE(add.Control(L"btn_save").Click());
  UiDriver::Pump();
  EXPECT_NE(LastTarget("AddRecentContacts.php").find("100000001"), std::string::npos);
  m_window->OnAddRecentContacts(Reply(true, {}));
  ZTCustomerInfo* again = m_contacts->FindCustomerInGroups(L"100000001");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->groupName, L"默认分组");
  EXPECT_NE(again->row, nullptr);
}

TEST_F(ContactsTest, MenuConnectSearchAndTheConnectAreaUseTheContacts) {
  m_self->m_rights.connectCustomers = true;
  UiWindow ui = OpenContacts();
  m_window->OnOnlineStateChanged(1);
  LoadStandard();
  // Connect from the menu: the connect text of the customer.
  ASSERT_TRUE(ChooseFromMenu(ui, RowOf(L"100000002"), CZTUserListUI::kMenuConnect));
  EXPECT_EQ(m_owner.calls.back(), L"connect 100000002");
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"100000002 (FRONT-PC)");
  // View and edit: the customer's new data goes to its row and to the server.
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  ASSERT_TRUE(ui.Control(L"opt_mycontacts").Click());
  ASSERT_TRUE(ChooseFromMenu(ui, RowOf(L"100000003"), CZTUserListUI::kMenuViewEdit));
  UiWindow edit = UiDriver::FindWindow(L"CZTModifyUserInfoDlg");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit.Control(L"edit_ID").Text(), L"100000003");
  edit.Control(L"edit_phone").get()->SetText(L"");
  ASSERT_TRUE(edit.Control(L"edit_phone").Type(L"13911112222"));
  ASSERT_TRUE(edit.Control(L"btn_save").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_contacts->GetCustomerInfoDialog(), nullptr);
  const std::string modified = LastTarget("ModifyGroupCustomerInfo.php");
  EXPECT_NE(modified.find("13911112222"), std::string::npos) << modified;
  EXPECT_EQ(UiControl(m_contacts->FindCustomerInGroups(L"100000003")->rowControl, ui.hwnd()).Child(L"user_phone").Text(),
            L"13911112222");
  // The names of the connected ID come from the contacts.
  m_window->OnConnectSucceeded(L"100000002", L"");
  const CZTConfigIni ini;
  EXPECT_EQ(ini.GetString(L"Account_0", L"uniqueid_0"), L"100000002 (星河科技 FRONT-PC)");
  // The ID search list: the history first, then the other contacts once each.
  m_window->ShowPage(CZTMainDlg::kPageRemote);
  ui.Control(L"edit_id").get()->SetText(L"");
  ASSERT_TRUE(ui.Control(L"edit_id").Type(L"10000000"));
  EXPECT_EQ(ui.Control(L"_main_search_list").Rows(),
            (std::vector<std::wstring>{L"我连接过的", L"100000002 (星河科技 FRONT-PC)", L"其他联系人",
                                       L"100000001 (星河科技 )", L"100000003 (东方电子 LAB-1)"}));
  // The own customers' search: three hits make a list of 83 pixels; no hit no list.
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  ASSERT_TRUE(ui.Control(L"opt_mycontacts").Click());
  ASSERT_TRUE(ui.Control(L"edit_search1").Type(L"10000000"));
  EXPECT_TRUE(ui.Control(L"_search_list1").Visible());
  EXPECT_EQ(ui.Control(L"_search_list1").Rows().size(), 3u);
  EXPECT_EQ(ui.Control(L"_search_list1").get()->GetFixedHeight(), 83);
  ASSERT_TRUE(ui.Control(L"_search_list1").Select(2));
  EXPECT_EQ(Tree()->GetCurSel(), RowOf(L"100000003"));
  EXPECT_FALSE(ui.Control(L"_search_list1").Visible());
  ui.Control(L"edit_search1").get()->SetText(L"");
  ASSERT_TRUE(ui.Control(L"edit_search1").Type(L"nobody"));
  EXPECT_FALSE(ui.Control(L"_search_list1").Visible());
}

TEST_F(MainWindowTest, StatusMenuChangesOnlyToAnotherState) {
  Open();
  m_window->OnOnlineStateChanged(1);
  m_web.specs.clear();
  const struct {
    int entry;
    size_t requests;
  } cases[] = {{0, 0}, {5, 0}, {3, 1}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const size_t before = m_web.Count("updateBusyIdleState.php");
    m_window->OnMenuItemClick(CZTMainDlg::kStatusMenu, c.entry);
    EXPECT_EQ(m_web.Count("updateBusyIdleState.php") - before, c.requests);
  }
}

TEST_F(MainWindowTest, UsersTreeSelectionOpensTheOperationPanelAndTheWheelEases) {
  // A tree of its own beside the window's, with the window's skin.
  UiWindow ui = Open();
  DuiLib::CPaintManagerUI& manager = *ui.Manager();
  auto* tree = new CUsersUI(&manager);
  UserListNode* group = tree->AddNode(true, false, L"G", 0, nullptr, false, true, false);
  ASSERT_NE(group, nullptr);
  UserListNode* a = tree->AddNode(false, false, L"", 0, group, false, true, false);
  UserListNode* b = tree->AddNode(false, false, L"", 0, group, false, true, false);
  ASSERT_TRUE(a && b);
  auto* stray = new DuiLib::CListContainerElementUI;
  EXPECT_FALSE(tree->Add(stray));  // rows only through AddNode
  delete stray;
  tree->SetNodeExpanded(group, true);
  ASSERT_TRUE(tree->SelectNodeItem(1));
  auto panel = [&](UserListNode* node) { return manager.FindSubControlByName(node->listElement, L"operation"); };
  ASSERT_NE(panel(a), nullptr);
  EXPECT_TRUE(panel(a)->IsVisible());
  ASSERT_TRUE(tree->SelectNodeItem(2));
  EXPECT_FALSE(panel(a)->IsVisible());
  EXPECT_TRUE(panel(b)->IsVisible());
  EXPECT_FALSE(tree->SelectNodeItem(-1));
  EXPECT_FALSE(panel(b)->IsVisible());
  EXPECT_EQ(tree->GetCurSel(), -1);

  // Wheel steps in one direction speed the motion up to 100 and at most 50 timer steps; the
  // other direction turns it.
  auto wheel = [&](bool up) {
    DuiLib::TEventUI event;
    event.Type = DuiLib::UIEVENT_SCROLLWHEEL;
    event.wParam = MAKEWPARAM(0, static_cast<WORD>(up ? 120 : -120));
    tree->DoEvent(event);
  };
  wheel(true);
  EXPECT_EQ(tree->WheelDelta(), 8);
  EXPECT_EQ(tree->WheelSteps(), 10u);  // sqrt(8) = 2, times 5
  for (int i = 0; i < 20; ++i) wheel(true);
  EXPECT_EQ(tree->WheelDelta(), 100);
  EXPECT_EQ(tree->WheelSteps(), 50u);
  wheel(false);
  EXPECT_EQ(tree->WheelDelta(), 88);  // the full step height of 100, less 12
  DuiLib::TEventUI down;
  down.Type = DuiLib::UIEVENT_SCROLLWHEEL;
  down.wParam = 1;  // the library's own form: the low word says down
  for (int i = 0; i < 30; ++i) tree->DoEvent(down);
  EXPECT_EQ(tree->WheelDelta(), -100);
  delete tree;
}

// The contacts page of an agent signed in through the login window, from webapisvc's replies.
class ContactsSignInTest : public MainWindowSignInTest {
 protected:
  std::string Scenario() const override {
    const std::string groups = WideToUtf8(L"APIResult;00;" + GroupRow(L"11", L"北京客户", L"1") + L";" +
                                          GroupRow(L"90", L"x", L"99") + L";" + GroupRow(L"91", L"x", L"999") + L";");
    const std::string customers = WideToUtf8(
        L"APIResult;00;" + CustomerRow({L"11", L"100000001", L"王先生", L"FRONT-PC", L"星河科技"}) + L";" +
        CustomerRow({L"11", L"100000002", L"李女士", L"", L"星河科技"}) + L";");
    return AnnaSignInScenario({{"GetAllGroups.php", groups},
                               {"GetUsersByGroup_v3_7_1.php", customers},
                               {"AddUserGroup_v3_3.php", WideToUtf8(L"APIResult;00;" + B64(L"新客户") + L";15;")}});
  }
};

TEST_F(ContactsSignInTest, MainWindowProcessesContactsPageShowsTheAgentsGroupsAndCreatesOne) {
  CZTUIContainer* ui = SignIn(L"anna", L"pw-anna");
  ASSERT_NE(ui, nullptr);
  auto* window = dynamic_cast<CZTMainDlg*>(ui->GetMainDialog());
  ASSERT_NE(window, nullptr);
  UiWindow main(window->Handle());
  ASSERT_TRUE(main.Control(L"opt_contacter").Click());
  ASSERT_TRUE(main.Control(L"opt_mycontacts").Click());
  CZTUserListUI* contacts = window->GetUserListUI();
  ASSERT_TRUE(PumpUntil([&] { return contacts->FindCustomerInGroups(L"100000002") != nullptr; }));
  EXPECT_TRUE(main.Control(L"_mycantact_list").Visible());
  EXPECT_EQ(contacts->GetContactsTree()->GetCount(), 4);  // 北京客户 with two customers, the default group
  contacts->ShowCreateGroupDialog();
  UiWindow create = UiDriver::FindWindow(L"CZTCreateGroupDlg");
  ASSERT_TRUE(create);
  ASSERT_TRUE(create.Control(L"group_name").Type(L"新客户"));
  ASSERT_TRUE(create.Control(L"btn_ok").Click());
  ASSERT_TRUE(PumpUntil([&] { return contacts->FindGroupById(L"15") != nullptr; }));
  bool sent = false;
  for (const Json::Value& request : m_webServer->Requests()) {
    if (request["path"].asString() != "/vmt2016/ztapi/AddUserGroup_v3_3.php") continue;
    sent = request["query"].asString().find("GroupName=") != std::string::npos;
  }
  EXPECT_TRUE(sent);
  EXPECT_EQ(contacts->FindGroupById(L"15")->groupName, L"新客户");
  ui->OnExit();
  ASSERT_TRUE(PumpUntil([&] { return m_hub->GetUI() == nullptr; }));
}

}  // namespace
}  // namespace main_test

namespace main_test {
namespace {

TEST_F(ContactsTest, CompanyGroupsMakeTheCompanyTreesTopLevelAndAskForTheirCompaniesWhenOpened) {
  UiWindow ui = Open();
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  CZTUserListUI* contacts = m_window->GetUserListUI();
  auto* tree = ui.Control(L"_user_list").as<CUsersUI>(L"UserList");
  ASSERT_NE(tree, nullptr);
  struct Case {
    const char* name;
    std::vector<std::wstring> items;
    std::vector<std::wstring> rows;  // the group rows' texts, hidden ones left out
    size_t requests;                 // company pages asked for at once
  };
  const Case cases[] = {
      {"members in id order, then the ungrouped", {L"{\"20\":\"" + B64(L"华南") + L"\",\"10\":\"" + B64(L"华北") + L"\"}"},
       {L"华北", L"华南", L"未分组"}, 0},
      {"no members", {L"{}"}, {L"未分组"}, 0},
      {"not JSON", {L"[1,"}, {L"未分组"}, 0},
      {"an empty first item", {L""}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_web.specs.clear();
    m_window->OnGetAllUserGroup(Reply(true, c.items));
    EXPECT_TRUE(ui.Control(L"_user_list").Visible());
    std::vector<std::wstring> rows;
    for (int i = 0; i < tree->GetCount(); ++i) {
      UiControl row(tree->GetItemAt(i), ui.hwnd());
      if (row.Visible()) rows.push_back(row.Child(L"company_group").Text());
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(m_web.Count("GetCompanyInfoByGroupId.php"), c.requests) << ::testing::PrintToString(m_web.Pages());
  }
  // The first opening of a group asks for its first page.
  m_window->OnGetAllUserGroup(Reply(true, {L"{\"10\":\"" + B64(L"华北") + L"\"}"}));
  m_web.specs.clear();
  ui.Paint();
  ASSERT_TRUE(UiControl(tree->GetItemAt(0), ui.hwnd()).Click());
  ASSERT_EQ(m_web.specs.size(), 1u);
  EXPECT_NE(m_web.specs[0].target.find("10"), std::string::npos) << m_web.specs[0].target;
  EXPECT_TRUE(contacts->CompanyGroups().at(L"10").row->expanded);
  EXPECT_NE(UiControl(tree->GetItemAt(0), ui.hwnd()).Child(L"company_group").RawText().find(L"list_icon_group_b"),
            std::wstring::npos);
}

}  // namespace
}  // namespace main_test

namespace main_test {
namespace {

TEST_F(ContactsTest, TheIdListOpensOverAContactsMoreIdsAndConnectsToTheChosenOne) {
  UiWindow ui = Open();
  m_window->OnOnlineStateChanged(1);
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  m_window->OnGetAllUserGroup(Reply(true, {L"{}"}));
  auto* tree = ui.Control(L"_user_list").as<CUsersUI>(L"UserList");
  ASSERT_NE(tree, nullptr);
  // A company contact with two machines, as the company part of the contacts makes its row.
  ZTCustomerInfo contact;
  contact.companyName = L"星河科技";
  contact.uniqueIds = {{L"100000001", L"前台"}, {L"100000002", L"财务"}};
  UserListNode* node = tree->AddCompanyNode(false, true, L"", 2, tree->Root()->children.front(), true, true);
  ASSERT_NE(node, nullptr);
  DuiLib::CControlUI* more = ui.Manager()->FindSubControlByName(node->listElement, L"user_ID_more");
  ASSERT_NE(more, nullptr);
  more->SetTag(reinterpret_cast<UINT_PTR>(&contact));
  tree->SetCompanyGroupExpanded(tree->Root()->children.front(), true);
  UiDriver::Pump();
  ui.Paint();
  const RECT at = more->GetPos();
  UiDriver::Deliver(ui.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM((at.left + at.right) / 2, (at.top + at.bottom) / 2));
  UiWindow popup = UiDriver::FindWindow(L"CZTIDListDlg");
  ASSERT_TRUE(popup);
  auto* rows = popup.Control(L"ID_list").as<DuiLib::CListUI>(L"List");
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->GetCount(), 1);  // the further id; the first one is the row's own
  popup.Paint();
  ASSERT_TRUE(UiControl(rows->GetItemAt(0), popup.hwnd()).Child(L"ID_connect").Click());
  ASSERT_FALSE(m_owner.calls.empty());
  EXPECT_EQ(m_owner.calls.back(), L"connect 100000002");
  // Away from the control the popup closes, and the controller lets it go.
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  UiDriver::Deliver(ui.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  UiDriver::Pump();
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTIDListDlg"));
  EXPECT_EQ(m_window->GetUserListUI()->GetIDList(), nullptr);
}

}  // namespace
}  // namespace main_test

namespace main_test {
namespace {

TEST_F(ContactsTest, AnEditedCustomerRenamesItsRecentIdAndTheAlreadyInGroupMessageNamesTheGroup) {
  UiWindow ui = OpenContacts();
  LoadStandard();
  m_window->OnOnlineStateChanged(1);  // editing is for an agent online
  m_window->OnConnectSucceeded(L"100000003", L"");
  ASSERT_EQ(ui.Control(L"combo_id").Rows(), std::vector<std::wstring>{L"100000003 (东方电子 LAB-1)"});
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  ASSERT_TRUE(ui.Control(L"opt_mycontacts").Click());
  ASSERT_TRUE(ChooseFromMenu(ui, RowOf(L"100000003"), CZTUserListUI::kMenuViewEdit));
  UiWindow edit = UiDriver::FindWindow(L"CZTModifyUserInfoDlg");
  ASSERT_TRUE(edit);
  edit.Control(L"edit_computer").get()->SetText(L"");
  ASSERT_TRUE(edit.Control(L"edit_computer").Type(L"LAB-2"));
  ASSERT_TRUE(edit.Control(L"btn_save").Click());
  UiDriver::Pump();
  EXPECT_EQ(ui.Control(L"combo_id").Rows(), std::vector<std::wstring>{L"100000003 (东方电子 LAB-2)"});
  const CZTConfigIni ini;
  EXPECT_EQ(ini.GetString(L"Account_0", L"uniqueid_0"), L"100000003 (东方电子 LAB-2)");
  // The owner's message for a customer that already has a group.
  m_window->ShowAlreadyInGroup(L"上海客户");
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"该客户已经属于 上海客户 分组了，不能继续添加"), std::wstring::npos);
}

}  // namespace
}  // namespace main_test
