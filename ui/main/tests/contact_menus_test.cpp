// The contact and recent menus of the contacts page and what their entries do: the recent
// customers from the web API's reply and from session starts, the customer information and
// chat-record windows, the move of a recent customer into a group, the remote power-on with
// its password check and the real wakeagent sending the wake request, and the waiting list's
// customer details and mass message.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "foundation/encoding_helpers.h"
#include "session/CZTChatRecord.h"
#include "testing/WebApiServer.h"
#include "webapi/CZTInteractToWeb.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/CZTWaitingUI.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

using namespace std::chrono_literals;
using DuiLib::CUsersUI;
using DuiLib::UserListNode;

std::wstring B64(const std::wstring& text) { return WStrToBase64(text); }

struct Recent {
  Recent(std::wstring id_, std::wstring company_, std::wstring computer_, std::wstring powerOn_ = L"0",
         std::wstring check_ = L"", std::wstring router_ = L"R1", std::wstring mac_ = L"00:11:22:33:44:55",
         std::wstring group_ = L"")
      : id(std::move(id_)), company(std::move(company_)), computer(std::move(computer_)), powerOn(std::move(powerOn_)),
        check(std::move(check_)), router(std::move(router_)), mac(std::move(mac_)), group(std::move(group_)) {}
  std::wstring id, company, computer, powerOn, check, router, mac, group;
};

// A recent-contacts row: 13 pieces in base64, the MAC address in base64 once more.
std::wstring RecentRow(const Recent& r, size_t pieces = 13) {
  const std::vector<std::wstring> all = {r.id,         L"agent01", L"2026-12-20 09:30:00", L"13800000000", L"王先生",
                                         r.computer,   r.group,    L"",                   r.company,      r.powerOn,
                                         r.check,      r.router,   B64(r.mac)};
  std::wstring row;
  for (size_t i = 0; i < pieces; ++i) row += (i ? L":" : L"") + B64(all[i]);
  return row;
}

std::wstring GroupRow(const std::wstring& id, const std::wstring& name, const std::wstring& type) {
  return id + L":" + B64(name) + L":" + type;
}

// A customers row of a group: 14 pieces in base64.
std::wstring CustomerRow(const std::wstring& group, const std::wstring& id, const std::wstring& powerOn,
                         const std::wstring& check, const std::wstring& router, const std::wstring& mac) {
  const std::vector<std::wstring> all = {group,   id,        L"",      L"赵先生", L"13800000000", L"2026-12-20 09:30:00",
                                         L"a1",   L"a2",     L"LAB-1", L"东方电子", powerOn,      check,
                                         router,  B64(mac)};
  std::wstring row;
  for (size_t i = 0; i < all.size(); ++i) row += (i ? L":" : L"") + B64(all[i]);
  return row;
}

const std::vector<std::wstring> kGroups = {GroupRow(L"11", L"北京客户", L"1"), GroupRow(L"90", L"x", L"99"),
                                           GroupRow(L"91", L"x", L"999"), GroupRow(L"12", L"上海客户", L"1")};

// A UDP socket of the test on 127.0.0.1:port, collecting what arrives.
class UdpListener {
 public:
  explicit UdpListener(uint16_t port) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    m_ok = true;
    m_thread = std::thread([this] {
      std::vector<char> buffer(65536);
      while (!m_stop) {
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0) continue;
        const ssize_t got = recv(m_fd, buffer.data(), buffer.size(), 0);
        if (got < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.emplace_back(buffer.data(), static_cast<size_t>(got));
      }
    });
  }
  ~UdpListener() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  bool ok() const { return m_ok; }
  std::vector<std::string> Arrivals() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
  }

 private:
  int m_fd = -1;
  bool m_ok = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_arrivals;
};

// The wake request as the wake server reads it: a big-endian length, then remote_cmd with
// msg_type C_WOL (1), sequence 1 and cw_cmd { router_id, mac }, in protobuf's wire format.
std::string WakeRequest(const std::string& router, const std::string& mac) {
  std::string inner;
  inner += '\x0A';
  inner += static_cast<char>(router.size());
  inner += router;
  inner += '\x12';
  inner += static_cast<char>(mac.size());
  inner += mac;
  std::string message = std::string("\x08\x01\x10\x01\x1A", 5) + static_cast<char>(inner.size()) + inner;
  return std::string{static_cast<char>(message.size() >> 8), static_cast<char>(message.size() & 0xff)} + message;
}

struct OpenedRecord {
  std::wstring account, peer, name, title;
};
std::vector<OpenedRecord> g_opened;
void RecordOpener(HWND, CZTChatRecord*, const std::wstring& account, const std::wstring& peer,
                  const std::wstring& name, const std::wstring& title) {
  g_opened.push_back({account, peer, name, title});
}

class ContactMenusTest : public MainWindowTest {
 protected:
  void TearDown() override {
    CZTUserListUI::SetChatRecordOpener(nullptr);
    MainWindowTest::TearDown();
    m_store.reset();
  }
  UiWindow OpenContacts() {
    UiWindow ui = Open();
    EXPECT_TRUE(ui.Control(L"opt_contacter").Click());
    m_contacts = m_window->GetUserListUI();
    EXPECT_NE(m_contacts, nullptr);
    return ui;
  }
  void OpenStore() {
    m_self->SetAccount(L"agent01");  // the account the chat lines are kept under
    std::filesystem::create_directories(AppFile("UserData"));
    m_store = std::make_unique<CZTChatRecord>();
    std::wstring error;
    ASSERT_TRUE(m_store->Open(error));
    m_chatRecord = m_store.get();
  }
  DuiLib::CListUI* RecentList(const UiWindow& ui) const {
    return ui.Control(L"_temp_contacter_list").as<DuiLib::CListUI>(L"List");
  }
  std::vector<std::wstring> RecentIds(const UiWindow& ui) const {
    std::vector<std::wstring> ids;
    DuiLib::CListUI* list = RecentList(ui);
    for (int i = 0; list && i < list->GetCount(); ++i) {
      ids.push_back(UiControl(list->GetItemAt(i), ui.hwnd()).Child(L"user_ID").Text());
    }
    return ids;
  }
  // The open menu's entries (id, enabled), and a click on one of them.
  static UiWindow Menu() {
    for (DuiLib::CPaintManagerUI* manager : DuiLib::CPaintManagerUI::AllManagers()) {
      UiWindow menu(manager->GetPaintWindow());
      if (menu.Exists() && menu.ClassName() == L"CZTMenuDlg") return menu;
    }
    return UiWindow();
  }
  bool RightClick(UiWindow& ui, DuiLib::CControlUI* row) {
    UiDriver::Pump();
    ui.Paint();
    if (!UiControl(row, ui.hwnd()).RightClick()) return false;
    UiDriver::Pump();
    return static_cast<bool>(Menu());
  }
  // Right click on the recent row, then the entry with that id (also in a submenu).
  bool ChooseFromRecentMenu(UiWindow& ui, int row, int entry) {
    DuiLib::CListUI* list = RecentList(ui);
    ShowRecent(ui);
    list->SelectItem(row, false, false);
    if (!RightClick(ui, list->GetItemAt(row))) {
      ADD_FAILURE() << "no menu on recent row " << row;
      return false;
    }
    return Choose(entry);
  }
  bool ChooseFromTreeMenu(UiWindow& ui, ZTCustomerInfo* customer, int entry) {
    CUsersUI* tree = m_contacts->GetContactsTree();
    ShowMyContacts(ui);
    tree->SetNodeExpanded(customer->row->parent, true);
    tree->SelectItem(tree->RowIndex(customer->row), false, false);
    if (!RightClick(ui, customer->rowControl)) {
      ADD_FAILURE() << "no menu on " << WideToUtf8(customer->customerId);
      return false;
    }
    return Choose(entry);
  }
  static void ShowRecent(UiWindow& ui) {
    EXPECT_TRUE(ui.Control(L"opt_recent").Click());
    UiDriver::Pump();
  }
  static void ShowMyContacts(UiWindow& ui) {
    EXPECT_TRUE(ui.Control(L"opt_mycontacts").Click());
    UiDriver::Pump();
  }
  static bool Choose(int entry) {
    if (ChooseMenuEntry(entry)) return true;
    ADD_FAILURE() << "no menu entry " << entry;
    return false;
  }
  // Every menu closed, as a click elsewhere closes them.
  static void CloseMenus() {
    for (UiWindow menu = Menu(); menu; menu = Menu()) {
      menu.Close();
      UiDriver::Pump();
    }
  }
  std::string LastTarget(const std::string& page) const {
    for (auto it = m_web.specs.rbegin(); it != m_web.specs.rend(); ++it) {
      if (RecordingWeb::Page(*it) == page) return it->target;
    }
    return "";
  }
  static std::string Entries(const std::vector<ZTMenuItemInfo>& entries) {
    std::string out;
    for (const ZTMenuItemInfo& e : entries) out += std::to_string(e.id) + (e.enabled ? "+ " : "- ");
    return out;
  }

  CZTUserListUI* m_contacts = nullptr;
  std::unique_ptr<CZTChatRecord> m_store;
};

TEST_F(ContactMenusTest, RecentCustomersComeInReplyOrderAndASessionStartPutsTheCustomerOnTop) {
  UiWindow ui = OpenContacts();
  m_window->OnGetAllGroups(Reply(true, kGroups));
  m_window->OnGetUsersByGroup(Reply(true, {CustomerRow(L"11", L"100000003", L"0", L"", L"R9", L"00-00-00-00-00-01")}));
  std::vector<std::wstring> rows = {RecentRow({L"100000001", L"星河科技", L"FRONT-PC", L"1", L"", L"R1",
                                               L"00:11:22:33:44:55", L"11"}),
                                    RecentRow({L"100000002", L"<b>东方</b>", L"LAB-1"}, 12),  // too short
                                    RecentRow({L"100000004", L"南方", L"DESK"}),
                                    L"not:base64:at:all:!!:!!:!!:!!:!!:!!:!!:!!:!!",
                                    L""};
  m_window->OnGetRecentContacts(Reply(true, rows));
  UiDriver::Pump();
  // The damaged row decodes to nothing much but breaks nothing; the short one is skipped.
  ASSERT_EQ(m_contacts->Recent().size(), 3u);
  EXPECT_EQ(RecentIds(ui)[0], L" 100000001");  // the power-on mark is an image before the id
  EXPECT_EQ(RecentIds(ui)[1], L"100000004");
  EXPECT_EQ(ui.Control(L"text_recent_tip1").Text(), L"以下是最近3条远程记录");
  ShowRecent(ui);
  EXPECT_TRUE(ui.Control(L"ver_tip").Visible());
  const ZTCustomerInfo* first = m_contacts->FindRecent(L"100000001");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->groupName, L"北京客户");
  EXPECT_TRUE(first->powerOn);
  EXPECT_EQ(first->macAddress, L"00:11:22:33:44:55");
  EXPECT_EQ(UiControl(first->rowControl, ui.hwnd()).Child(L"user_last_servicetime").Text(), L"12-20 09:30");

  // A click on a recent customer's id asks for its company and shows it when the reply comes.
  ASSERT_TRUE(UiControl(first->rowControl, ui.hwnd()).Child(L"user_ID").Click());
  UiDriver::Pump();
  EXPECT_NE(LastTarget("GetUserCompanyInfo.php").find("100000001"), std::string::npos);
  UiWindow company = UiDriver::FindWindow(L"CZTCompanyInfoDlg");
  ASSERT_TRUE(company);
  ZTWebResult info = Reply(true, {B64(L"星河科技"), B64(L"2026-01-01"), B64(L"2026-12-31")});
  info.context = 2;
  m_window->OnGetUserCompanyInfo(info);
  EXPECT_EQ(company.Control(L"edit_company").Text(), L"星河科技");
  company.Close();
  UiDriver::Pump();
  EXPECT_EQ(m_contacts->GetCompanyInfoDialog(), nullptr);

  // A known recent customer moves to the top with the time now; the count stays.
  m_window->OnCustomerSessionStarted("100000004");
  EXPECT_EQ(RecentIds(ui)[0], L"100000004");
  EXPECT_EQ(m_contacts->Recent().size(), 3u);
  EXPECT_EQ(UiControl(m_contacts->FindRecent(L"100000004")->rowControl, ui.hwnd()).Child(L"user_last_servicetime").Text(),
            L"12-27 11:00");
  // A customer of a group comes with the group's data; one of no list with its id alone.
  m_window->OnCustomerSessionStarted("100000003");
  EXPECT_EQ(m_contacts->FindRecent(L"100000003")->computerName, L"LAB-1");
  // An edit of the group's customer shows in its recent row too.
  m_window->OnOnlineStateChanged(1);
  ASSERT_TRUE(ChooseFromTreeMenu(ui, m_contacts->FindCustomerInGroups(L"100000003"), CZTUserListUI::kMenuViewEdit));
  UiWindow edit = UiDriver::FindWindow(L"CZTModifyUserInfoDlg");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit.Control(L"label_title").Text(), L"查看/编辑用户信息");
  EXPECT_TRUE(edit.Control(L"edit_phone").Visible());
  EXPECT_FALSE(edit.Control(L"edit_phone_temp").Visible());
  EXPECT_FALSE(edit.Control(L"btn_know").Visible());
  EXPECT_TRUE(edit.Control(L"control_border1").Visible());
  edit.Control(L"edit_phone").get()->SetText(L"");
  ASSERT_TRUE(edit.Control(L"edit_phone").Type(L"13911112222"));
  ASSERT_TRUE(edit.Control(L"btn_save").Click());
  UiDriver::Pump();
  EXPECT_EQ(UiControl(m_contacts->FindRecent(L"100000003")->rowControl, ui.hwnd()).Child(L"user_phone").Text(),
            L"13911112222");
  m_window->OnCustomerSessionStarted("555000111");
  EXPECT_EQ(RecentIds(ui)[0], L"555000111");
  EXPECT_EQ(m_contacts->FindRecent(L"555000111")->groupId, L"91");
  EXPECT_EQ(ui.Control(L"text_recent_tip1").Text(), L"以下是最近5条远程记录");

  // A thousand rows are a thousand customers, each shown once.
  std::vector<std::wstring> many;
  for (int i = 0; i < 1000; ++i) many.push_back(RecentRow({std::to_wstring(200000000 + i), L"c", L"pc"}));
  m_window->OnGetRecentContacts(Reply(true, many));
  EXPECT_EQ(RecentList(ui)->GetCount(), 1005);
  EXPECT_EQ(ui.Control(L"text_recent_tip1").Text(), L"以下是最近1005条远程记录");
  // A failed reply only counts again.
  m_window->OnGetRecentContacts(Reply(false, {RecentRow({L"300000000", L"c", L"pc"})}));
  EXPECT_EQ(RecentList(ui)->GetCount(), 1005);
}

TEST_F(ContactMenusTest, RecentMenuEntriesViewConnectAndAddToAGroup) {
  m_self->m_rights.connectCustomers = true;
  OpenStore();
  ASSERT_TRUE(m_store->AddRecord(L"agent01", L"100000001", 1, 46000.0, L"你好", L"", {}, L"", L""));
  UiWindow ui = OpenContacts();
  m_window->OnGetAllGroups(Reply(true, kGroups));
  m_window->OnGetRecentContacts(Reply(true, {RecentRow({L"100000001", L"星河科技", L"FRONT-PC", L"1"}),
                                             RecentRow({L"100000004", L"南方", L"DESK", L"0", L"", L"R1",
                                                        L"00:11:22:33:44:55", L"12"})}));
  DuiLib::CListUI* list = RecentList(ui);
  ASSERT_EQ(list->GetCount(), 2);

  // Offline: connect, view and add are disabled; power-on and the chat record follow the customer.
  std::vector<ZTMenuItemInfo> entries, submenu;
  ShowRecent(ui);
  list->SelectItem(0, false, false);
  ASSERT_TRUE(m_contacts->BuildRecentMenu(m_store.get(), L"agent01", false, false, entries, submenu, true));
  EXPECT_EQ(Entries(entries), "0- 1+ 2- 4+ 6- ");
  EXPECT_EQ(submenu.size(), 3u);  // every group but the ungrouped one
  entries.clear();
  submenu.clear();
  list->SelectItem(1, false, false);
  ASSERT_TRUE(m_contacts->BuildRecentMenu(m_store.get(), L"agent01", true, true, entries, submenu, true));
  EXPECT_EQ(Entries(entries), "0+ 1- 2+ 3+ 4- 6+ ");

  m_window->OnOnlineStateChanged(1);
  // View: the customer read-only.
  ASSERT_TRUE(ChooseFromRecentMenu(ui, 0, CZTUserListUI::kMenuView));
  UiWindow view = UiDriver::FindWindow(L"CZTModifyUserInfoDlg");
  ASSERT_TRUE(view);
  EXPECT_EQ(view.Control(L"edit_ID").Text(), L"100000001");
  EXPECT_EQ(view.Control(L"label_title").Text(), L"查看用户信息");
  EXPECT_EQ(view.Control(L"edit_proxyID").Text(), L"无");
  EXPECT_EQ(view.Control(L"edit_server").Text(), L"agent01");
  EXPECT_EQ(view.Control(L"edit_servtime").Text(), L"2026-12-20 09:30:00");
  // Viewing shows the read-only fields of the pairs, never the edit boxes or what saves.
  for (const wchar_t* hidden : {L"edit_computer", L"edit_contacter", L"edit_phone", L"btn_save", L"btn_cancel",
                                L"control_border1", L"control_border2"}) {
    EXPECT_FALSE(view.Control(hidden).Visible()) << WideToUtf8(hidden);
  }
  EXPECT_TRUE(view.Control(L"edit_computer_temp").Visible());
  EXPECT_EQ(view.Control(L"edit_computer_temp").Text(), L"FRONT-PC");
  EXPECT_EQ(view.Control(L"edit_contacter_temp").Text(), L"王先生");
  EXPECT_EQ(view.Control(L"edit_phone_temp").Text(), L"13800000000");
  // The id can be copied.
  ASSERT_TRUE(view.Control(L"btn_copy").Click());
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE copied = GetClipboardData(CF_UNICODETEXT);
  const auto* copiedText = copied ? static_cast<const wchar_t*>(GlobalLock(copied)) : nullptr;
  EXPECT_EQ(copiedText ? std::wstring(copiedText) : std::wstring(), L"100000001");
  if (copied) GlobalUnlock(copied);
  CloseClipboard();
  ASSERT_TRUE(view.Control(L"btn_know").Visible());
  ASSERT_TRUE(view.Control(L"btn_know").Click());
  UiDriver::Pump();
  EXPECT_FALSE(view.Exists());
  // The chat record opens for the customer with the agent's name.
  CZTUserListUI::SetChatRecordOpener(&RecordOpener);
  g_opened.clear();
  ASSERT_TRUE(ChooseFromRecentMenu(ui, 0, CZTUserListUI::kMenuChatRecord));
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].peer, L"100000001");
  EXPECT_EQ(g_opened[0].name, L"王小明");
  EXPECT_EQ(g_opened[0].title, L"FRONT-PC 王先生");
  // Into a group: stored on the server from the ungrouped group; one already in a group is refused.
  ASSERT_TRUE(ChooseFromRecentMenu(ui, 0, CZTUserListUI::kMenuFirstGroup + 1));
  const std::string move = LastTarget("AddUserToGroup_v3_3.php");
  EXPECT_NE(move.find("100000001"), std::string::npos) << move;
  ZTCustomerInfo* added = m_contacts->FindCustomerInGroups(L"100000001");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->groupId, L"12");
  CloseMenus();
  const size_t moves = m_web.Count("AddUserToGroup_v3_3.php");
  ASSERT_TRUE(ChooseFromRecentMenu(ui, 1, CZTUserListUI::kMenuFirstGroup + 0));
  EXPECT_EQ(m_web.Count("AddUserToGroup_v3_3.php"), moves);
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"上海客户"), std::wstring::npos);
  box.Close();
  CloseMenus();
  // Connect: the id, company and computer.
  ASSERT_TRUE(ChooseFromRecentMenu(ui, 1, CZTUserListUI::kMenuConnect));
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"100000004 南方(DESK)");
  EXPECT_EQ(m_owner.calls.back(), L"connect 100000004");
}

TEST_F(ContactMenusTest, ContactMenuCountsTheChatRecordsAndOffersTheCrmPageWithItsAddress) {
  OpenStore();
  ASSERT_TRUE(m_store->AddRecord(L"agent01", L"100000003", 1, 46000.0, L"你好", L"", {}, L"", L""));
  ASSERT_TRUE(m_store->AddRecord(L"agent02", L"100000005", 1, 46000.0, L"别人的", L"", {}, L"", L""));
  UiWindow ui = OpenContacts();
  m_window->OnGetAllGroups(Reply(true, kGroups));
  m_window->OnGetUsersByGroup(Reply(true, {CustomerRow(L"11", L"100000003", L"1", L"", L"R9", L"00-00-00-00-00-01"),
                                           CustomerRow(L"11", L"100000005", L"0", L"", L"R2", L"00-00-00-00-00-02")}));
  CUsersUI* tree = m_contacts->GetContactsTree();
  ShowMyContacts(ui);
  struct Case {
    const wchar_t* id;
    bool online;
    bool detail;
    const char* entries;
  };
  const Case cases[] = {
      {L"100000003", true, false, "0+ 1+ 2+ 4+ 5+ 6+ "},
      {L"100000003", false, true, "0- 1+ 2- 3+ 4+ 5+ 6+ "},
      {L"100000005", true, false, "0+ 1- 2+ 4- 5+ 6+ "},  // another agent's lines are not counted
  };
  for (const Case& c : cases) {
    ZTCustomerInfo* customer = m_contacts->FindCustomerInGroups(c.id);
    ASSERT_NE(customer, nullptr);
    tree->SetNodeExpanded(customer->row->parent, true);
    tree->SelectItem(tree->RowIndex(customer->row), false, false);
    std::vector<ZTMenuItemInfo> entries, submenu;
    ASSERT_TRUE(m_contacts->BuildContactMenu(m_store.get(), L"agent01", c.online, c.detail, entries, submenu, 0, true));
    EXPECT_EQ(Entries(entries), c.entries) << WideToUtf8(c.id);
  }
  // The chat record of a tree customer goes to the customer's id.
  m_self->m_rights.connectCustomers = true;
  m_window->OnOnlineStateChanged(1);
  CZTUserListUI::SetChatRecordOpener(&RecordOpener);
  g_opened.clear();
  ASSERT_TRUE(ChooseFromTreeMenu(ui, m_contacts->FindCustomerInGroups(L"100000003"), CZTUserListUI::kMenuChatRecord));
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].peer, L"100000003");
  EXPECT_EQ(g_opened[0].account, L"agent01");
  EXPECT_EQ(g_opened[0].title, L"LAB-1 赵先生");
}

// The vendor's page of one company with two contacts: 王先生 on two machines, 李女士 on none.
std::wstring CompanyPage() {
  return L"{\"501\":{\"companyName\":\"" + B64(L"星河科技") + L"\",\"DueTime\":\"2027-06-30\",\"custInfo\":["
         L"{\"cId\":\"7\",\"realName\":\"" + B64(L"王先生") + L"\",\"phoneNumber\":\"138\",\"uniqueidInfo\":"
         L"[[\"100000002\",\"" + B64(L"财务") + L"\"],[\"100000001\",\"" + B64(L"前台") + L"\"]]},"
         L"{\"cId\":\"8\",\"realName\":\"" + B64(L"李女士") + L"\",\"phoneNumber\":\"139\",\"uniqueidInfo\":[]}]}}";
}

TEST_F(ContactMenusTest, CompanyContactsOfBothCompanyTreesOfferConnectAndChatRecordByTheirFirstId) {
  m_self->m_rights.connectCustomers = true;
  OpenStore();
  ASSERT_TRUE(m_store->AddRecord(L"agent01", L"100000001", 1, 46000.0, L"你好", L"", {}, L"", L""));
  UiWindow ui = OpenContacts();
  m_window->OnGetAllUserGroup(Reply(true, {L"{\"10\":\"" + B64(L"华北") + L"\"}"}));
  m_window->OnGetCompanyInfoByGroupId(Reply(true, {L"10", L"end", CompanyPage()}));
  ZTWebResult contacts = Reply(true, {CompanyPage()});
  contacts.context = 0;
  m_window->OnGetClientByCompanyId(contacts);
  CUsersUI* tree = ui.Control(L"_user_list").as<CUsersUI>(L"UserList");
  ASSERT_NE(tree, nullptr);
  CZTGroup* company = m_contacts->FindCompany(L"501");
  ASSERT_NE(company, nullptr);
  ZTCustomerInfo* wang = m_contacts->FindContactByUniqueId(L"100000001");
  ASSERT_NE(wang, nullptr);
  ZTCustomerInfo* li = CZTUserListUI::FindContact(company, L"8");
  ASSERT_NE(li, nullptr);
  tree->SetCompanyGroupExpanded(m_contacts->CompanyGroups().at(L"10").row, true);
  tree->SetCompanyGroupExpanded(company->groupNode, true);
  EXPECT_EQ(m_contacts->FindCompanyByNode(company->groupNode), company);
  EXPECT_EQ(m_contacts->FindCompanyByNode(wang->row), nullptr);

  struct Case {
    ZTCustomerInfo* contact;
    bool online;
    bool canConnect;
    const char* entries;  // "" for no menu
  };
  const Case cases[] = {
      {wang, true, true, "0+ 4+ "},
      {wang, false, true, "0- 4+ "},
      {wang, true, false, "0- 4+ "},
      {li, true, true, "0- 4- "},  // no unique id: nothing to reach her by
      {nullptr, true, true, ""},   // the company row itself
  };
  for (const Case& c : cases) {
    tree->SelectItem(tree->RowIndex(c.contact ? c.contact->row : company->groupNode), false, false);
    std::vector<ZTMenuItemInfo> entries, submenu;
    const bool shown = m_contacts->BuildContactMenu(m_store.get(), L"agent01", c.online, true, entries, submenu,
                                                    CZTUserListUI::kCompanies, c.canConnect);
    EXPECT_EQ(shown ? Entries(entries) : "", c.entries) << (c.contact ? WideToUtf8(c.contact->contactName) : "row");
  }
  // What belongs to the agent's own groups refuses a company's contact.
  tree->SelectItem(tree->RowIndex(wang->row), false, false);
  ZTCustomerInfo* moved = nullptr;
  std::wstring oldGroupId;
  m_window->OnGetAllGroups(Reply(true, kGroups));
  EXPECT_FALSE(m_contacts->MoveCustomer(m_contacts->GetGroupAt(0), CZTUserListUI::kCompanies, moved, oldGroupId));
  EXPECT_EQ(company->customers.size(), 2u);

  // In the running window: a right click on the contact's row, then the entries.
  m_window->OnOnlineStateChanged(1);
  CZTUserListUI::SetChatRecordOpener(&RecordOpener);
  g_opened.clear();
  auto choose = [&](CUsersUI* list, ZTCustomerInfo* contact, int entry) {
    list->SelectItem(list->RowIndex(contact->row), false, false);
    if (!RightClick(ui, contact->row->listElement)) {
      ADD_FAILURE() << "no menu on " << WideToUtf8(contact->contactName);
      return false;
    }
    return Choose(entry);
  };
  ASSERT_TRUE(ui.Control(L"opt_companycustom").Click());
  UiDriver::Pump();
  ASSERT_TRUE(choose(tree, wang, CZTUserListUI::kMenuChatRecord));
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].peer, L"100000001");
  EXPECT_EQ(g_opened[0].title, L"王先生");
  ASSERT_TRUE(choose(tree, wang, CZTUserListUI::kMenuConnect));
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"100000001 星河科技(前台)");
  EXPECT_EQ(m_owner.calls.back(), L"connect 100000001");

  // The same contact found by the company search, in the search result tree (connecting showed
  // the remote page).
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  m_contacts->SetSearchRequest(1, L"100000001");
  m_contacts->StartSearch(1, L"100000001");
  ZTWebResult found = Reply(true, {CompanyPage()});
  found.context = 1;
  m_window->OnSearchCompanyContactor(found);
  ASSERT_TRUE(ui.Control(L"_search_list").Select(0));
  UiDriver::Pump();
  auto* results = ui.Control(L"_search_user_list").as<CUsersUI>(L"UserList");
  ASSERT_NE(results, nullptr);
  CZTGroup* hit = m_contacts->FindSearchCompany(L"501");
  ASSERT_NE(hit, nullptr);
  ZTCustomerInfo* wangFound = CZTUserListUI::FindContact(hit, L"7");
  ASSERT_TRUE(wangFound && wangFound->row);
  EXPECT_EQ(m_contacts->FindSearchCompanyByNode(hit->groupNode), hit);
  results->SetCompanyGroupExpanded(hit->groupNode, true);
  m_owner.calls.clear();
  ASSERT_TRUE(choose(results, wangFound, CZTUserListUI::kMenuConnect));
  EXPECT_EQ(m_owner.calls.back(), L"connect 100000001");
}

TEST_F(ContactMenusTest, RemotePowerOnChecksThePasswordAndStartsWakeagentWithTheCustomersAddresses) {
  // wakeagent's default port; another test of the suite may hold it for a few seconds.
  std::unique_ptr<UdpListener> listener;
  testing_support::WaitFor([&] { return (listener = std::make_unique<UdpListener>(8001))->ok(); }, 120s, 50ms);
  if (!listener->ok()) GTEST_SKIP() << "port 8001 of 127.0.0.1 is taken on this machine";
  UdpListener& server = *listener;
  ASSERT_TRUE(testing_support::InstallPrograms(AppFile(""), {"wakeagent"}));
  ASSERT_TRUE(testing_support::WriteFile(AppFile("wakeagent.ini"), "[Server]\r\nHost=127.0.0.1\r\n"));
  const std::wstring check = CZTMainDlg::PowerOnCheckValue(L"wake-me-9");
  // Nine characters are padded to sixteen: 16 enciphered units, four hex digits each.
  EXPECT_EQ(check.size(), 64u);
  UiWindow ui = OpenContacts();
  m_window->OnGetAllGroups(Reply(true, kGroups));
  m_window->OnGetUsersByGroup(Reply(true, {CustomerRow(L"11", L"100000003", L"1", check, L"RT-42", L"0A:1B:2C:3D:4E:5F"),
                                           CustomerRow(L"11", L"100000006", L"1", check, L"R1;rm -rf", L"0A:1B:2C:3D:4E:5F")}));
  ZTCustomerInfo* customer = m_contacts->FindCustomerInGroups(L"100000003");
  ASSERT_NE(customer, nullptr);

  // A wrong password: the message, nothing started, the check stays.
  ASSERT_TRUE(ChooseFromTreeMenu(ui, customer, CZTUserListUI::kMenuRemoteBoot));
  UiWindow password = UiDriver::FindWindow(L"CZTInputPwdDlg");
  ASSERT_TRUE(password);
  ASSERT_TRUE(password.Control(L"edit_password").Type(L"wrong-one"));
  ASSERT_TRUE(password.Control(L"btn_ok").Click());
  UiDriver::Pump();
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"远程开机密码输入错误，无法远程开机！"), std::wstring::npos);
  box.Close();
  UiDriver::Pump();
  EXPECT_EQ(m_window->PendingPowerOnCount(), 1u);
  EXPECT_EQ(m_window->GetPowerOnDialog(), nullptr);
  EXPECT_TRUE(server.Arrivals().empty());

  // The right one: wakeagent asks the wake server for the customer's router and MAC.
  ASSERT_TRUE(ChooseFromTreeMenu(ui, customer, CZTUserListUI::kMenuRemoteBoot));
  password = UiDriver::FindWindow(L"CZTInputPwdDlg");
  ASSERT_TRUE(password);
  ASSERT_TRUE(password.Control(L"edit_password").Type(L"wake-me-9"));
  ASSERT_TRUE(password.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_window->PendingPowerOnCount(), 0u);
  // wakeagent sends five requests; the port is kept until all have come.
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.Arrivals().size() >= 5; }, 60s, 10ms));
  for (const std::string& bytes : server.Arrivals()) EXPECT_EQ(bytes, WakeRequest("RT-42", "0A:1B:2C:3D:4E:5F"));
  // Neither the password nor its check value is in the log.
  for (const auto& file : std::filesystem::directory_iterator(AppFile("log"))) {
    const std::string text = testing_support::ReadFile(file.path().string());
    for (const std::wstring& secret : {std::wstring(L"wake-me-9"), check}) {
      std::string utf16;
      for (wchar_t c : secret) utf16 += std::string{static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
      EXPECT_EQ(text.find(WideToUtf8(secret)), std::string::npos) << file.path();
      EXPECT_EQ(text.find(utf16), std::string::npos) << file.path();
    }
  }

  // A router id that is not one starts nothing.
  EXPECT_FALSE(CZTMainDlg::StartWakeAgent(L"0A:1B:2C:3D:4E:5F", L"R1;rm -rf"));
  EXPECT_FALSE(CZTMainDlg::StartWakeAgent(L"0A:1B:2C:3D:4E", L"RT-42"));
  EXPECT_FALSE(CZTMainDlg::StartWakeAgent(L"0A:1B-2C:3D:4E:5F", L"RT-42"));
  EXPECT_FALSE(CZTMainDlg::StartWakeAgent(L"0A:1B:2C:3D:4E:5F", L"-s evil"));
  EXPECT_FALSE(CZTMainDlg::StartWakeAgent(L"0A:1B:2C:3D:4E:5F", L""));
}

TEST_F(ContactMenusTest, WaitingCustomersDetailsAndTheMassMessageOpenFromTheWaitingPage) {
  UiWindow ui = Open();
  CZTWaitingUI* waiting = m_window->GetWaitingUI();
  ASSERT_NE(waiting, nullptr);
  auto* item = new ZTWaitingItem;
  item->waitKey = L"123456789";
  item->support_id = L"5001";
  item->company_name = L"星河科技";
  item->computer_name = L"FRONT-PC";
  item->target_unique_id = L"123456789";
  item->dispatch_support_id = L"5002";
  bool isNew = false;
  ASSERT_TRUE(waiting->AddWaiting(L"5001", item, isNew));
  ui.Paint();
  ASSERT_TRUE(ui.Control(L"wait_view", reinterpret_cast<UINT_PTR>(item)).Click());
  UiDriver::Pump();
  UiWindow problem = UiDriver::FindWindow(L"CZTProblemDlg");
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem.Control(L"label_title").Text(), L"123456789的派单信息");
  // The service period request's answer (context 1) reaches the open dialog.
  EXPECT_NE(LastTarget("GetUserCompanyInfo.php").find("123456789"), std::string::npos);
  ZTWebResult period = Reply(true, {L"x", B64(L"2026-01-01"), B64(L"2026-12-31")});
  period.context = 1;
  m_window->OnGetUserCompanyInfo(period);
  EXPECT_EQ(problem.Control(L"service_end").Text(), L"2026-12-31");
  // Cancelling the dispatch takes the customer off the list.
  ASSERT_TRUE(problem.Control(L"btn_cancel_dispatch").Click());
  UiDriver::Pump();
  EXPECT_FALSE(waiting->HasWaiting(L"123456789"));
  EXPECT_EQ(waiting->GetProblemDialog(), nullptr);

  ASSERT_TRUE(ui.Control(L"btn_send_msg").Click());
  UiDriver::Pump();
  UiWindow mass = UiDriver::FindWindow(L"CZTMassMessageDlg");
  ASSERT_TRUE(mass);
  ASSERT_TRUE(ui.Control(L"btn_send_msg").Click());  // once: the open one shows again
  EXPECT_EQ(waiting->GetMassMessageDialog()->GetHWND(), mass.hwnd());
  ASSERT_TRUE(mass.Control(L"btn_send").Click());
  UiDriver::Pump();
  EXPECT_EQ(waiting->GetMassMessageDialog(), nullptr);
}

struct QuietWeb : CZTInteractToWebCallback {
  void OnWebResultReady() override {}
};

// The main window against webapisvc with the real web API client: the contact menu's move and
// edit reach the server, and the company information asked for by the waiting list's details
// and by a recent customer's id comes back into the window that asked.
TEST_F(ContactMenusTest, MainWindowProcessesContactMenuEntriesAndCompanyInformationAgainstTheWebApi) {
  auto reply = [](const std::vector<std::wstring>& items) {
    std::string text = "APIResult;00;";
    for (const std::wstring& item : items) text += WideToUtf8(item) + ";";
    return text;
  };
  Json::Value routes(Json::arrayValue);
  auto route = [&routes](const std::string& page, const std::string& text, const std::string& key = "",
                         const std::string& value = "") {
    Json::Value r;
    r["path"] = "/vmt2016/ztapi/" + page;
    if (!key.empty()) r["query"][key] = value;
    r["reply"] = text;
    routes.append(r);
  };
  route("GetAllGroups.php", reply(kGroups));
  route("GetUsersByGroup_v3_7_1.php",
        reply({CustomerRow(L"11", L"100000003", L"0", L"", L"R9", L"00-00-00-00-00-01")}), "GroupID", "11");
  route("GetRecentContacts_v3_6_2.php", reply({RecentRow({L"100000001", L"星河科技", L"FRONT-PC"})}));
  route("GetUserCompanyInfo.php", reply({B64(L"等待公司"), B64(L"2026-02-01"), B64(L"2027-01-31")}), "ClientID",
        "123456789");
  route("GetUserCompanyInfo.php", reply({B64(L"星河科技"), B64(L"2026-01-01"), B64(L"2026-12-31")}), "ClientID",
        "100000001");
  Json::Value scenario;
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  testing_support::WebApiServer server(AppFile("web"));
  ASSERT_TRUE(server.Start(Json::writeString(Json::StreamWriterBuilder(), scenario)));
  QuietWeb quiet;
  CZTInteractToWeb web(Utf8ToWide(server.host()), true);
  web.SetCallback(&quiet);
  ASSERT_TRUE(web.Start());
  m_self->m_rights.connectCustomers = true;
  ZTMainDlgParts parts;
  parts.profile = m_self.get();
  parts.web = &web;
  m_window = std::make_unique<CZTMainDlg>(parts, 0, &m_owner);
  m_owner.onFinal = [this] { m_window.reset(); };
  ASSERT_TRUE(m_window->Build());
  m_window->SetVisible(true);
  UiWindow ui(m_window->Handle());
  auto pumpUntil = [&](const std::function<bool()>& cond) {
    return testing_support::WaitFor(
        [&] {
          web.ProcessResults();
          UiDriver::Pump();
          return cond();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(1));
  };
  auto requested = [&](const std::string& page, const std::string& part) {
    for (const Json::Value& request : server.Requests()) {
      if (request["path"].asString() == "/vmt2016/ztapi/" + page &&
          request["target"].asString().find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(ui.Control(L"opt_contacter").Click());
  m_contacts = m_window->GetUserListUI();
  ASSERT_NE(m_contacts, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return m_contacts->FindCustomerInGroups(L"100000003") && !m_contacts->Recent().empty(); }));
  m_window->OnOnlineStateChanged(1);

  // Move to 上海客户 (position 1): the tree changes and the server is told.
  ASSERT_TRUE(ChooseFromTreeMenu(ui, m_contacts->FindCustomerInGroups(L"100000003"), CZTUserListUI::kMenuFirstGroup + 1));
  ASSERT_TRUE(pumpUntil([&] { return requested("AddUserToGroup_v3_3.php", "ClientID=100000003"); }));
  EXPECT_TRUE(requested("AddUserToGroup_v3_3.php", "oldGroupID=11&newGroupID=12"));
  ZTCustomerInfo* moved = m_contacts->FindCustomerInGroups(L"100000003");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->groupId, L"12");
  CloseMenus();
  // View and edit: the saved phone goes to the server.
  ASSERT_TRUE(ChooseFromTreeMenu(ui, moved, CZTUserListUI::kMenuViewEdit));
  UiWindow edit = UiDriver::FindWindow(L"CZTModifyUserInfoDlg");
  ASSERT_TRUE(edit);
  edit.Control(L"edit_phone").get()->SetText(L"");
  ASSERT_TRUE(edit.Control(L"edit_phone").Type(L"13922223333"));
  ASSERT_TRUE(edit.Control(L"btn_save").Click());
  ASSERT_TRUE(pumpUntil([&] { return requested("ModifyGroupCustomerInfo.php", "ContactPhone=13922223333"); }));
  EXPECT_TRUE(requested("ModifyGroupCustomerInfo.php", "ClientID=100000003"));

  // A recent customer's id: the company information dialog fills from the server's answer.
  ShowRecent(ui);
  ZTCustomerInfo* recent = m_contacts->FindRecent(L"100000001");
  ASSERT_TRUE(recent && recent->rowControl);
  ui.Paint();
  ASSERT_TRUE(UiControl(recent->rowControl, ui.hwnd()).Child(L"user_ID").Click());
  UiWindow company = UiDriver::FindWindow(L"CZTCompanyInfoDlg");
  ASSERT_TRUE(company);
  ASSERT_TRUE(pumpUntil([&] { return company.Control(L"edit_end").Text() == L"2026-12-31"; }));
  EXPECT_EQ(company.Control(L"edit_company").Text(), L"星河科技");
  company.Close();
  UiDriver::Pump();

  // The waiting list's details of a customer ask for his service period; the answer reaches the
  // details, not the company information dialog.
  CZTWaitingUI* waiting = m_window->GetWaitingUI();
  auto* item = new ZTWaitingItem;
  item->waitKey = L"123456789";
  item->support_id = L"5001";
  item->company_name = L"等待公司";
  bool isNew = false;
  ASSERT_TRUE(waiting->AddWaiting(L"5001", item, isNew));
  ASSERT_TRUE(ui.Control(L"opt_main").Click());
  ui.Paint();
  ASSERT_TRUE(ui.Control(L"wait_view", reinterpret_cast<UINT_PTR>(item)).Click());
  UiWindow problem = UiDriver::FindWindow(L"CZTProblemDlg");
  ASSERT_TRUE(problem);
  ASSERT_TRUE(pumpUntil([&] { return problem.Control(L"service_end").Text() == L"2027-01-31"; }));
  EXPECT_EQ(problem.Control(L"service_start").Text(), L"2026-02-01");
  EXPECT_EQ(m_contacts->GetCompanyInfoDialog(), nullptr);
  problem.Close();
  UiDriver::Pump();

  m_window->CloseWindow(true);
  UiDriver::Pump();
  m_window.reset();
  web.Stop();
}

TEST_F(ContactMenusTest, CrmAccountCheckWithACodeOrAnEnteredAccountAndItsOutcome) {
  // With an authorisation code the check is passed from the start and no dialog opens.
  m_self->m_crmMode = 1;
  m_self->m_crmTexts[2] = L"code-1";
  {
    UiWindow ui = OpenContacts();
    EXPECT_TRUE(ui.Control(L"crm_verify_layout").Visible());
    EXPECT_TRUE(ui.Control(L"user_crm_suc").Visible());
    EXPECT_FALSE(ui.Control(L"user_crm_fail").Visible());
    ASSERT_TRUE(ui.Control(L"user_crm_connected").Click());
    UiDriver::Pump();
    EXPECT_FALSE(UiDriver::FindWindow(L"CZTCrmVerificationDlg"));
    m_window->CloseWindow(true);
    UiDriver::Pump();
  }
  // Without one the agent enters an account; a failed check says so, a good one too, and the
  // account is kept for the next start.
  m_self->m_crmTexts[2].clear();
  UiWindow ui = OpenContacts();
  ASSERT_TRUE(ui.Control(L"user_crm_connected").Click());
  UiDriver::Pump();
  UiWindow dialog = UiDriver::FindWindow(L"CZTCrmVerificationDlg");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog.Control(L"edit_username").Type(L"crm.agent"));
  ASSERT_TRUE(dialog.Control(L"edit_password").Type(L"secret"));
  ASSERT_TRUE(dialog.Control(L"btn_save").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_contacts->GetCrmAccountDialog(), nullptr);
  m_contacts->OnCrmLoginResult(-1, 1, "");
  UiDriver::Pump();
  EXPECT_FALSE(ui.Control(L"user_crm_suc").Visible());
  EXPECT_TRUE(ui.Control(L"user_crm_fail").Visible());
  EXPECT_EQ(ui.Control(L"user_crm_connected").ToolTip(), L"crm验证失败");
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"CRM验证失败，请重新验证"), std::wstring::npos);
  box.Close();
  UiDriver::Pump();
  m_contacts->OnCrmLoginResult(0, 0, "");
  UiDriver::Pump();
  EXPECT_TRUE(ui.Control(L"user_crm_suc").Visible());
  EXPECT_EQ(ui.Control(L"user_crm_connected").ToolTip(), L"crm验证成功");
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTMessageBoxDlg"));  // context 0 tells nobody
  EXPECT_EQ(CZTConfig::GetInstance().GetCrmUser(L"agent01"), L"crm.agent");
  EXPECT_EQ(CZTConfig::GetInstance().GetCrmCredential(L"agent01"), L"5ebe2294ecd0e0f08eab7690d2a6ee69");
  EXPECT_EQ(Config().find("5ebe2294ecd0e0f08eab7690d2a6ee69"), std::string::npos);  // stored enciphered
}

}  // namespace
}  // namespace main_test
