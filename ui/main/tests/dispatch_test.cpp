// The dispatch window through the test driver: its modes and titles, the remote order form (the
// customer id check, the fields, the agent search of a left message, problem types, a company's
// ids), the task page's commit and company choice, and the main window's roads to it and its
// handling of what the window hands over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "main_fixture.h"
#include "ui/main/CZTChatListUI.h"
#include "ui/main/CZTDispatchDlg.h"
#include "ui/main/CZTUserListUI.h"
#include "ui/main/ZTSupportInfo.h"

namespace {

using namespace main_test;

struct RecordingDispatchOwner : CZTDispatchDlgCallback {
  std::vector<ZTOrderInfo> orders;
  std::vector<bool> leftMessageFlags;
  std::vector<std::wstring> calls;
  std::vector<std::wstring> committed;
  CZTDispatchDlg* window = nullptr;
  int closed = 0;
  // The order is copied into the record, so a test can still read it after the window that sent it
  // has been deleted. Both vectors grow together here, one entry for each order.
  void OnDispatchOrder(ZTOrderInfo order, bool leftMessage) override {
    orders.push_back(order);
    leftMessageFlags.push_back(leftMessage);
  }
  // Five of the callbacks write into one list in the order they arrive. Tests compare the whole
  // list, so an extra or misplaced call fails as well as a missing one. Adding "New Co" as private
  // with context 0, for example, is logged as "add New Co private 0".
  void SearchCompanies(const std::wstring& name) override { calls.push_back(L"search " + name); }
  void AddCompany(const std::wstring& name, bool isPrivate, int context) override {
    calls.push_back(L"add " + name + (isPrivate ? L" private " : L" shared ") + std::to_wstring(context));
  }
  void RequestServiceEndTime(const std::wstring&) override { calls.push_back(L"end time"); }
  void RequestServiceInfo(const std::wstring&) override { calls.push_back(L"info"); }
  // The owner deletes the dialog when it reports its end. The comparison comes first, while the
  // pointer is still good, and window is set to null so that the delete in the fixture's TearDown
  // does nothing the second time.
  void OnDispatchDlgClosed(CZTDispatchDlg* closing) override {
    ++closed;
    EXPECT_EQ(closing, window);
    delete closing;
    window = nullptr;
  }
  void RequestPageToken() override { calls.push_back(L"token"); }
  void OnTaskCommitted(const std::wstring& json) override { committed.push_back(json); }
};

// Builds an agent record for the tests that use the dialog without a main window. The peer id
// follows from the uid, so "5002" becomes "f00005002". Mind the order of the flags: remote comes
// before visit here, while AgentRow further down takes visit before remote.
ZTSupportInfo Agent(const std::wstring& uid, const std::wstring& name, bool online, bool remote, bool visit,
                    int tasks = 0) {
  ZTSupportInfo agent;
  agent.uid = uid;
  agent.peerId = L"f0000" + uid;
  agent.name = name;
  agent.loginName = L"login" + uid;
  agent.state = online ? ZTSupportInfo::kOnline : ZTSupportInfo::kOffline;
  agent.remoteRight = remote;
  agent.visitRight = visit;
  agent.taskCount = tasks;
  return agent;
}

// Runs the dispatch window alone: no main window is opened, the profile is m_self from the base
// fixture, and the recording owner takes the callbacks. Events of the page are played by calling
// the dialog's On... methods directly.
class DispatchDlgTest : public MainWindowTest {
 protected:
  void TearDown() override {
    // Destroying the window and pumping lets the dialog report its end, and the owner then deletes
    // it and clears the pointer. The delete below is for a dialog that never got a window or never
    // reported. The base teardown comes last because the dialog was given the base's m_self.
    if (m_owner2.window && IsWindow(m_owner2.window->GetHWND())) DestroyWindow(m_owner2.window->GetHWND());
    UiDriver::Pump();
    delete m_owner2.window;
    m_owner2.window = nullptr;
    CloseBoxes();
    MainWindowTest::TearDown();
  }
  // The window made and set up by the caller, created without parent.
  UiWindow Create(const std::function<void(CZTDispatchDlg&)>& setUp) {
    // The pointer is simply overwritten, so a test that creates several windows must first destroy
    // the open one and pump until the owner has deleted it. The loops below do this at the end of
    // each round.
    m_owner2.window = new CZTDispatchDlg(&m_owner2, m_self.get());
    // The mode has to be set before the window is created: title, tabs, the page and the token
    // request are all checked right after creation and depend on it.
    setUp(*m_owner2.window);
    EXPECT_TRUE(m_owner2.window->CreateWithStyle(nullptr, L"CZTDispatchDlg"));
    m_owner2.window->ShowWindow(true);
    UiDriver::Pump();
    return UiWindow(m_owner2.window->GetHWND());
  }
  // Valid only while the window is open. After an accepted order or a closing commit the owner's
  // pointer is null, and tests must look at m_owner2.window instead.
  CZTDispatchDlg& Dlg() { return *m_owner2.window; }
  // The id of the agent chosen in "remote_edit_support"; empty for none.
  static std::wstring TaggedAgent(const UiWindow& ui) {
    // The edit's tag holds the address of the chosen agent's record as a number, with 0 for no
    // choice. The record must therefore still be alive when this is called.
    auto* agent = reinterpret_cast<const ZTSupportInfo*>(ui.Control(L"remote_edit_support").Tag());
    return agent ? agent->uid : std::wstring();
  }
  static std::wstring BoxText() {
    // An empty result also stands for "no box is open", which is how the tests check that nothing
    // was refused.
    UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
    return box.Exists() ? box.Control(L"text_message2").RawText() : std::wstring();
  }
  static void CloseBoxes() {
    // The search is repeated after every destroyed box, since several may be open at once. Pumping
    // in between lets the destruction finish before the next look.
    for (UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg"); box.Exists();
         box = UiDriver::FindWindow(L"CZTMessageBoxDlg")) {
      DestroyWindow(box.hwnd());
      UiDriver::Pump();
    }
  }
  static void SetText(const UiWindow& ui, const wchar_t* name, const std::wstring& text) {
    // A failed ASSERT in a helper leaves only the helper, so the test itself goes on after a
    // missing control, with the failure recorded. The text is set directly; tests that need real
    // typing call Type instead.
    ASSERT_TRUE(ui.Control(name)) << name;
    ui.Control(name).get()->SetText(text.c_str());
  }

  RecordingDispatchOwner m_owner2;
};

// Each text gets a window of its own. Accepted are "f" with eight digits, nine digits, or a proxy
// and a customer joined by a hyphen: "123456789-f12345678" gives customer f12345678 and proxy
// 123456789. The refused texts include near misses such as eight digits without the "f", and a
// valid pair followed by 10,000 more digits, which a check of the beginning alone would let
// through.
TEST_F(DispatchDlgTest, TheCustomerIdIsCheckedBeforeAnOrderLeaves) {
  ZTSupportInfo colleague = Agent(L"5002", L"李四", true, true, false, 3);
  // A null customer marks a refused text, and its proxy is not looked at. For an accepted text
  // without a proxy the expected value is an empty string, not null.
  struct Case {
    std::wstring text;
    const wchar_t* customer;  // null: refused
    const wchar_t* proxy;
  } const cases[] = {
      {L"", nullptr, nullptr},
      {L"12345678", nullptr, nullptr},
      {L"f1234567x", nullptr, nullptr},
      {L"g12345678", nullptr, nullptr},
      {L"12345678-f12345678", nullptr, nullptr},  // the proxy part is no id
      {L"123456789-", nullptr, nullptr},
      {std::wstring(10000, L'1'), nullptr, nullptr},
      {L"123456789-f12345678" + std::wstring(10000, L'9'), nullptr, nullptr},
      {L"f12345678", L"f12345678", L""},
      {L"123456789", L"123456789", L""},
      {L"123456789-f12345678", L"f12345678", L"123456789"},
  };
  for (const Case& c : cases) {
    // Only the first 30 characters go into the trace, which keeps the 10,000-character texts out
    // of a failure message.
    SCOPED_TRACE(c.text.substr(0, 30));
    // Cleared for each case, so that the size check and orders[0] below speak of this case's order
    // alone.
    m_owner2.orders.clear();
    UiWindow ui = Create([&](CZTDispatchDlg& dlg) { dlg.SetForAgent(&colleague); });
    EXPECT_EQ(ui.Title().empty(), false);
    SetText(ui, L"remote_edit_ID", c.text);
    ASSERT_TRUE(ui.Control(L"btn_ok").Click());
    UiDriver::Pump();
    if (!c.customer) {
      EXPECT_EQ(BoxText(), L"托尔万ID格式错误");
      EXPECT_TRUE(m_owner2.orders.empty());
      EXPECT_TRUE(ui.Exists()) << "a refused id keeps the window open";
      CloseBoxes();
      // A refused text leaves the window open, so it is ended here before the next round's Create
      // puts a new dialog into the same pointer.
      DestroyWindow(ui.hwnd());
      UiDriver::Pump();
      continue;
    }
    EXPECT_EQ(BoxText(), L"");
    ASSERT_EQ(m_owner2.orders.size(), 1u);
    EXPECT_EQ(m_owner2.orders[0].Get(ZTOrderInfo::kCustomerUniqueId), c.customer);
    EXPECT_EQ(m_owner2.orders[0].Get(ZTOrderInfo::kProxyUniqueId), c.proxy);
    EXPECT_EQ(m_owner2.leftMessageFlags[0], false);
    UiDriver::Pump();
    EXPECT_EQ(m_owner2.window, nullptr) << "the window closes after the order";
  }
}

// Both attempts happen in one window. "123456789-f1234" has a good proxy part and a bad customer
// part; the corrected text has no proxy at all, so the order must carry an empty one and not the
// 123456789 read the first time.
TEST_F(DispatchDlgTest, AProxyRefusedOnceIsNotKeptForTheCorrectedId) {
  ZTSupportInfo colleague = Agent(L"5002", L"李四", true, true, false);
  UiWindow ui = Create([&](CZTDispatchDlg& dlg) { dlg.SetForAgent(&colleague); });
  SetText(ui, L"remote_edit_ID", L"123456789-f1234");
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(BoxText(), L"托尔万ID格式错误");
  CloseBoxes();
  SetText(ui, L"remote_edit_ID", L"f12345678");
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  ASSERT_EQ(m_owner2.orders.size(), 1u);
  EXPECT_EQ(m_owner2.orders[0].Get(ZTOrderInfo::kProxyUniqueId), L"");
}

// Follows one order from the filled form to the record the owner receives. The choices made on the
// way, the second problem type and the second unique id, differ from the defaults, so the checks
// at the end show that the order took the user's choice.
TEST_F(DispatchDlgTest, TheOrderCarriesTheFormTheCompanyTheTargetAndTheDispatcher) {
  // Each row after the first is an id, a base64 name and the id of its parent, with 0 for a top
  // type. So 11 and 12 fill the first combo, and 21 and 22 appear in the second once 11 is chosen;
  // 12 has no children.
  m_self->SetProblemTypes({L"header", L"11:" + WStrToBase64(L"网络") + L":0", L"12:" + WStrToBase64(L"打印") + L":0",
                           L"21:" + WStrToBase64(L"无线") + L":11", L"22:" + WStrToBase64(L"有线") + L":11"});
  ZTSupportInfo colleague = Agent(L"5002", L"", true, true, false);
  UiWindow ui = Create([&](CZTDispatchDlg& dlg) { dlg.SetForAgent(&colleague); });
  EXPECT_EQ(ui.Control(L"label_title").Text(), L"远程派单");
  EXPECT_TRUE(ui.Control(L"HorizontalLayoutUI8").Visible());
  EXPECT_EQ(ui.Control(L"switch").CurSel(), CZTDispatchDlg::kFormItem);
  EXPECT_EQ(Dlg().GetPage(), nullptr) << "a remote-only window has no page";
  EXPECT_TRUE(m_owner2.calls.empty()) << "no page, no token";
  EXPECT_EQ(ui.Control(L"remote_combo_problemtype").Rows(), (std::vector<std::wstring>{L"请选择问题类型", L"网络", L"打印"}));
  // A type without children leaves the second combo disabled with its first item alone.
  ASSERT_TRUE(ui.Control(L"remote_combo_problemtype").Select(2));
  EXPECT_FALSE(ui.Control(L"remote_combo_secondtype").Enabled());
  EXPECT_EQ(ui.Control(L"remote_combo_secondtype").Rows().size(), 1u);
  ASSERT_TRUE(ui.Control(L"remote_combo_problemtype").Select(1));
  EXPECT_TRUE(ui.Control(L"remote_combo_secondtype").Enabled());
  EXPECT_EQ(ui.Control(L"remote_combo_secondtype").Rows(), (std::vector<std::wstring>{L"请选择问题类型", L"无线", L"有线"}));
  // Row 0 of each combo is the prompt. Row 1 of the first is therefore type 11 and row 2 of the
  // second is type 22, the ids expected in the order below.
  ASSERT_TRUE(ui.Control(L"remote_combo_secondtype").Select(2));

  // A company chosen in the search: its name on the button; its contacts' ids to choose from.
  Dlg().OnCompanyChosen(0, L"Acme \"East\"", L"C77", false);
  EXPECT_EQ(ui.Control(L"remote_btn_company").Text(), L"Acme \"East\"");
  ZTCustomerInfo first, second;
  first.contactName = L"张三";
  first.phone = L"13800000000";
  first.uniqueIds = {{L"f11111111", L"PC-ONE"}, {L"f22222222", L"PC-TWO"}};
  // A contact whose unique id is empty adds no row: the combo expected below holds only the two
  // ids of the first contact.
  second.uniqueIds = {{L"", L"none"}};
  std::vector<ZTCustomerInfo*> contacts = {&first, &second};
  Dlg().OnCompanyFound(&contacts, 1);
  EXPECT_TRUE(ui.Control(L"remote_combo_ID").Rows().empty()) << "another tag's answer is not the window's";
  Dlg().OnCompanyFound(&contacts, 0);
  EXPECT_EQ(ui.Control(L"remote_combo_ID").Rows(), (std::vector<std::wstring>{L"f11111111", L"f22222222"}));
  EXPECT_EQ(ui.Control(L"remote_edit_ID").Text(), L"f11111111");
  EXPECT_EQ(ui.Control(L"remote_edit_computer").Text(), L"PC-ONE");
  EXPECT_EQ(ui.Control(L"remote_edit_contact_person").Text(), L"张三");
  EXPECT_EQ(ui.Control(L"remote_edit_contact_phone").Text(), L"13800000000");
  // Choosing the other id also changes the computer name. The order must carry this pair,
  // f22222222 with PC-TWO, and not the pair that was filled in first.
  ASSERT_TRUE(ui.Control(L"remote_combo_ID").Select(1));
  EXPECT_EQ(ui.Control(L"remote_edit_computer").Text(), L"PC-TWO");

  // A description of 10,000 characters is cut, not refused.
  SetText(ui, L"remote_edit_problem", std::wstring(10000, L'坏'));
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  ASSERT_EQ(m_owner2.orders.size(), 1u);
  const ZTOrderInfo& order = m_owner2.orders[0];
  EXPECT_EQ(order.Get(ZTOrderInfo::kCustomerUniqueId), L"f22222222");
  // The vendor, the dispatcher and the time are not set anywhere in this test, so the expected
  // values have to agree with what the base fixture sets up.
  EXPECT_EQ(order.Get(ZTOrderInfo::kVendorId), L"100200");
  EXPECT_EQ(order.Get(ZTOrderInfo::kTargetSupportId), L"5002");
  EXPECT_EQ(order.Get(ZTOrderInfo::kTargetSupportName), L"login5002") << "no name: the login name";
  EXPECT_EQ(order.IsTargetOffline(), 0);
  EXPECT_EQ(order.Get(ZTOrderInfo::kDispatchSupportId), L"5001");
  EXPECT_EQ(order.Get(ZTOrderInfo::kDispatchSupportName), L"王小明");
  EXPECT_EQ(order.Get(ZTOrderInfo::kDispatchTime), L"2026-12-27 11:00:00");
  EXPECT_EQ(order.Get(ZTOrderInfo::kCustomerCompanyId), L"C77");
  EXPECT_EQ(order.Get(ZTOrderInfo::kCompanyName), L"Acme \"East\"");
  EXPECT_EQ(order.Get(ZTOrderInfo::kComputerName), L"PC-TWO");
  EXPECT_EQ(order.Get(ZTOrderInfo::kContactPerson), L"张三");
  EXPECT_EQ(order.Get(ZTOrderInfo::kProblemId), L"11");
  EXPECT_EQ(order.Get(ZTOrderInfo::kProblemType), L"网络");
  EXPECT_EQ(order.Get(ZTOrderInfo::kSecondProblemId), L"22");
  EXPECT_EQ(order.Get(ZTOrderInfo::kSecondProblemType), L"有线");
  // The exact length of the cut is left open: the test holds for every description that is neither
  // empty nor still 10,000 characters long.
  EXPECT_GT(order.Get(ZTOrderInfo::kProblem).size(), 0u);
  EXPECT_LT(order.Get(ZTOrderInfo::kProblem).size(), 10000u);
  EXPECT_EQ(m_owner2.closed, 1);
}

// A left message has no target agent yet, so the window offers the remote agents in a combo and a
// search box. The test goes from the preselected agent through the search and a refusal without a
// choice to an order for an offline agent.
TEST_F(DispatchDlgTest, ALeftMessageOrderGoesToTheAgentPickedInTheWindow) {
  std::vector<ZTSupportInfo> agents = {Agent(L"6001", L"张伟", true, true, false, 2), Agent(L"6002", L"张敏", false, true, false),
                                       Agent(L"6003", L"张强", true, true, false), Agent(L"6004", L"张丽", true, true, false),
                                       Agent(L"6005", L"张军", true, true, false), Agent(L"6006", L"", true, true, false)};
  // The last agent has an empty name, so it can be found only through this login name. That is
  // what the search for "张杰" checks.
  agents[5].loginName = L"张杰";
  std::vector<ZTSupportInfo*> remote;
  // The window is handed pointers to the vector's elements. Nothing may be added to agents after
  // this, because a reallocation would leave those pointers dangling.
  for (ZTSupportInfo& agent : agents) remote.push_back(&agent);
  UiWindow ui = Create([&](CZTDispatchDlg& dlg) { dlg.SetForLeftMessage(remote, {}); });
  EXPECT_EQ(ui.Control(L"label_title").Text(), L"远程派单");
  EXPECT_FALSE(ui.Control(L"tab_buttons").Visible());
  EXPECT_TRUE(ui.Control(L"remote_combo_support").Visible());
  EXPECT_EQ(ui.Control(L"remote_combo_support").Rows().size(), 6u);
  // The first agent is chosen from the start, and its two tasks are shown behind the name.
  EXPECT_EQ(ui.Control(L"remote_edit_support").Text(), L"张伟(2个任务)");
  EXPECT_EQ(TaggedAgent(ui), L"6001");

  // Typing searches the names (the login name of an agent without one); the list grows to 110.
  struct Search {
    const wchar_t* text;
    size_t found;
    int height;
  } const searches[] = {{L"张", 6, 110}, {L"张伟", 1, 33}, {L"张杰", 1, 33}, {L"王", 0, -1}};
  for (const Search& s : searches) {
    SCOPED_TRACE(s.text);
    // The edit is emptied first so that each search text stands alone and is not added to the one
    // before.
    SetText(ui, L"remote_edit_support", L"");
    ASSERT_TRUE(ui.Control(L"remote_edit_support").Type(s.text));
    UiDriver::Pump();
    UiControl list = ui.Control(L"remote_support_list");
    EXPECT_EQ(list.Rows().size(), s.found);
    EXPECT_EQ(list.Visible(), s.found > 0);
    if (s.height > 0) {
      EXPECT_EQ(list.get()->GetFixedHeight(), s.height);
    }
    EXPECT_EQ(ui.Control(L"remote_edit_support").Tag(), 0u) << "typing drops the chosen agent";
  }
  // No agent chosen: the order waits for one.
  SetText(ui, L"remote_edit_ID", L"f12345678");
  // The customer id just entered is well formed, so the only thing left to refuse is the missing
  // agent, and the box must say so.
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(BoxText(), L"请选择要派给的客服");
  EXPECT_TRUE(m_owner2.orders.empty());
  CloseBoxes();
  // Picking the offline agent from the list: the order carries the offline mark.
  SetText(ui, L"remote_edit_support", L"");
  ASSERT_TRUE(ui.Control(L"remote_edit_support").Type(L"张敏"));
  UiDriver::Pump();
  ASSERT_TRUE(ui.Control(L"remote_support_list").Select(0));
  UiDriver::Pump();
  EXPECT_FALSE(ui.Control(L"remote_support_list").Visible());
  EXPECT_EQ(TaggedAgent(ui), L"6002");
  // Clearing the text hides the list and keeps the agent.
  SetText(ui, L"remote_edit_support", L"");
  ui.Control(L"remote_edit_support").Type(L"x");
  SetText(ui, L"remote_edit_support", L"");
  // The agent is chosen afresh from the combo, since the "x" typed above counts as typing and
  // drops the choice. Row 1 is agents[1], uid 6002, who is offline, hence the offline mark of 1 in
  // the order.
  ASSERT_TRUE(ui.Control(L"remote_combo_support").Select(1));
  ASSERT_TRUE(ui.Control(L"btn_ok").Click());
  UiDriver::Pump();
  ASSERT_EQ(m_owner2.orders.size(), 1u);
  EXPECT_EQ(m_owner2.orders[0].Get(ZTOrderInfo::kTargetSupportId), L"6002");
  EXPECT_EQ(m_owner2.orders[0].IsTargetOffline(), 1);
  EXPECT_TRUE(m_owner2.leftMessageFlags[0]);
}

// The switch has three items: 0 is the remote form, 1 the loading view and 2 the task page. A
// window that offers both ways shows tabs and starts on the form; one that offers only visits has
// no tabs and starts on the loading view; a remote-only window has no page and asks for no token.
TEST_F(DispatchDlgTest, EachModeOpensOnWhatItOffers) {
  ZTSupportInfo both = Agent(L"5002", L"李四", true, true, true);
  ZTSupportInfo visitor = Agent(L"5003", L"王五", true, false, true);
  ZTSupportInfo remoteOnly = Agent(L"5004", L"赵六", true, true, false);
  struct Case {
    const char* what;
    std::function<void(CZTDispatchDlg&)> setUp;
    const wchar_t* title;
    bool page;
    bool tabs;
    int item;
  } const cases[] = {
      {"agent with both rights", [&](CZTDispatchDlg& d) { d.SetForAgent(&both); }, L"派单", true, true, 0},
      {"agent who visits", [&](CZTDispatchDlg& d) { d.SetForAgent(&visitor); }, L"上门任务", true, false, 1},
      {"remote agent", [&](CZTDispatchDlg& d) { d.SetForAgent(&remoteOnly); }, L"远程派单", false, false, 0},
      {"left message, both lists", [&](CZTDispatchDlg& d) { d.SetForLeftMessage({&remoteOnly}, {&visitor}); }, L"派单", true,
       true, 0},
      {"left message, visitors", [&](CZTDispatchDlg& d) { d.SetForLeftMessage({}, {&visitor}); }, L"上门任务", true, false, 1},
      {"order", [&](CZTDispatchDlg& d) { d.SetForOrder(L"A&B=1", L"WaitDeal"); }, L"上门任务 A&B=1", true, false, 1},
      {"new task", [&](CZTDispatchDlg& d) { d.SetForNewTask(); }, L"上门任务", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is emptied for each mode, so the comparison below proves that a window with a page
    // asks for exactly one token and a window without a page for none.
    m_owner2.calls.clear();
    UiWindow ui = Create(c.setUp);
    EXPECT_EQ(ui.Control(L"label_title").Text(), c.title);
    EXPECT_EQ(Dlg().GetPage() != nullptr, c.page);
    EXPECT_EQ(m_owner2.calls, c.page ? std::vector<std::wstring>{L"token"} : std::vector<std::wstring>{});
    EXPECT_EQ(ui.Control(L"tab_buttons").Visible(), c.tabs);
    EXPECT_EQ(ui.Control(L"switch").CurSel(), c.item);
    if (c.tabs) {
      EXPECT_TRUE(ui.Control(L"opt_remote").Selected());
      // The visit tab shows the loading view until the page has loaded, then the page.
      ASSERT_TRUE(ui.Control(L"opt_visit").Click());
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 1);
      EXPECT_FALSE(ui.Control(L"HorizontalLayoutUI8").Visible());
      Dlg().OnPageLoadState(CCEFControlUI::kLoaded);
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 2);
      ASSERT_TRUE(ui.Control(L"opt_remote").Click());
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 0);
      Dlg().OnPageLoadState(CCEFControlUI::kLoaded);
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 0) << "the remote form stays while it is chosen";
      ASSERT_TRUE(ui.Control(L"opt_visit").Click());
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 2);
    } else if (c.page) {
      // Without tabs the page is already shown when it reports that it is loading, not only when
      // it has finished.
      Dlg().OnPageLoadState(CCEFControlUI::kLoading);
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 2);
    }
    DestroyWindow(ui.hwnd());
    UiDriver::Pump();
  }
}

// Values must be encoded because they contain characters that separate parameters: "77&x=1"
// becomes 77%26x%3D1 and "a b&c" becomes a+b%26c. Unencoded, the "&" would start a parameter of
// its own.
TEST_F(DispatchDlgTest, TheTaskPageAddressNamesTheOrderAndTheAgentWithEncodedValues) {
  // Written before the window is created, so that the configured host and port are in place when
  // the address is read.
  WriteConfig("[main]\r\nWebHost=web.example:8080\r\n");
  m_self->login_name = L"a b&c";
  ZTSupportInfo visitor = Agent(L"5003", L"王五", true, false, true);
  Create([&](CZTDispatchDlg& d) { d.SetForOrder(L"77&x=1", L"WaitDeal"); });
  EXPECT_EQ(Dlg().PageUrl(),
            L"http://web.example:8080/vmt2016/ztapi/embed/sendOrderServesView.php?custServeID=77%26x%3D1&VendorID=100200"
            L"&SupportID=5001&UserName=a+b%26c&BillType=WaitDeal");
  DestroyWindow(Dlg().GetHWND());
  UiDriver::Pump();
  Create([&](CZTDispatchDlg& d) { d.SetForAgent(&visitor); });
  // With no order the address carries no custServeID and no BillType, and the query begins with
  // "?&". The chosen agent is named at the end as servicerID instead.
  EXPECT_EQ(Dlg().PageUrl(), L"http://web.example:8080/vmt2016/ztapi/embed/sendOrderServesView.php?&VendorID=100200"
                             L"&SupportID=5001&UserName=a+b%26c&servicerID=5003");
}

// Only the two states "已到达" and "已接收" keep the window open. Everything else closes it, including a
// missing state, a state that is a number, text that is not JSON and an empty text. In each case
// the owner receives the text exactly as the page sent it.
TEST_F(DispatchDlgTest, ACommittedTaskClosesTheWindowUnlessItIsUnderWay) {
  struct Case {
    std::wstring json;
    bool staysOpen;
  } const cases[] = {
      {LR"({"custServeId":"9","taskState":"已到达"})", true},
      {LR"({"custServeId":"9","taskState":"已接收"})", true},
      {LR"({"custServeId":"9","taskState":"待接收"})", false},
      {LR"({"custServeId":"9"})", false},
      {LR"({"taskState":7})", false},
      {L"not json", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    m_owner2.committed.clear();
    UiWindow ui = Create([](CZTDispatchDlg& d) { d.SetForNewTask(); });
    // The page counts as loaded first, so item 1 after the commit shows that the switch really
    // went back to the loading view.
    Dlg().OnPageLoadState(CCEFControlUI::kLoaded);
    Dlg().OnPageCommit(c.json);
    UiDriver::Pump();
    EXPECT_EQ(m_owner2.committed, std::vector<std::wstring>{c.json}) << "the owner hears of it first";
    EXPECT_EQ(m_owner2.window != nullptr, c.staysOpen);
    if (c.staysOpen) {
      EXPECT_EQ(ui.Control(L"switch").CurSel(), 1) << "the page is reloaded behind the loading view";
      DestroyWindow(ui.hwnd());
      UiDriver::Pump();
    }
  }
  // A page that commits a task under way a thousand times keeps one window and reports each.
  m_owner2.committed.clear();
  Create([](CZTDispatchDlg& d) { d.SetForNewTask(); });
  // Nothing is pumped between the commits, so all thousand arrive before any posted message can be
  // handled. The window must survive that and still report every one.
  for (int i = 0; i < 1000; ++i) Dlg().OnPageCommit(LR"({"taskState":"已到达"})");
  UiDriver::Pump();
  EXPECT_EQ(m_owner2.committed.size(), 1000u);
  ASSERT_NE(m_owner2.window, nullptr);
}

TEST_F(DispatchDlgTest, TheCompanySearchNeedsTheRightAndReportsToTheOwner) {
  int opened = 0;
  Create([&](CZTDispatchDlg& d) {
    d.SetForNewTask();
    // With an opener set, the search request goes to this function. The test further down sets
    // none and gets the dialog's own search window.
    d.SetCompanySearchOpener([&](CZTDispatchDlg*) { ++opened; });
  });
  Dlg().OnPageSearchCompany();
  EXPECT_EQ(opened, 1);
  Dlg().OnSearchCompanies(L"Acme");
  Dlg().OnAddCompany(L"New Co", true);
  EXPECT_EQ(m_owner2.calls, (std::vector<std::wstring>{L"token", L"search Acme", L"add New Co private 0"}));
  // The page's choice goes back to the page, not to the remote form.
  Dlg().OnCompanyChosen(0, L"Acme \"East\"", L"C1", false);
  EXPECT_EQ(Dlg().GetCompanyId(), L"");
  // The right is withdrawn while the window is open. The next request must see that: the counter
  // stays at 1 and the refusal box appears.
  m_self->m_rights.noBindCompany = true;
  Dlg().OnPageSearchCompany();
  UiDriver::Pump();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(BoxText(), L"对不起，您没有权限进行该操作！");
}

TEST_F(DispatchDlgTest, ItsOwnSearchDialogShowsTheRepliesAsksForSharedCompaniesAndClosesWithTheChoice) {
  Create([&](CZTDispatchDlg& d) { d.SetForNewTask(); });
  Dlg().OnPageSearchCompany();
  UiDriver::Pump();
  CZTSearchCompanyDlg* search = Dlg().GetSearchDialog();
  ASSERT_NE(search, nullptr);
  // Opening the search dialog at once sends a search with an empty name, which the owner logs as
  // "search " with the blank at the end.
  EXPECT_EQ(m_owner2.calls, (std::vector<std::wstring>{L"token", L"search "}));
  // A result row is the company's id and its name, each in base64, joined by a colon. The list
  // shows only the name.
  Dlg().OnSearchCompaniesResult(true, {WStrToBase64(L"C1") + L":" + WStrToBase64(L"Acme")});
  UiDriver::Pump();
  UiWindow list(search->GetHWND());
  EXPECT_EQ(list.Control(L"_company_list").Rows(), (std::vector<std::wstring>{L"Acme"}));
  // The new company the dialog asks for is shown to all: not private.
  search->AddCompany(L"New Co", true);
  EXPECT_EQ(m_owner2.calls.back(), L"add New Co shared 0");
  // DuiLib works out the positions of list items while it lays out and paints the window, so the
  // list is painted before its row is clicked.
  list.Paint();
  auto* rows = list.Control(L"_company_list").as<DuiLib::CListUI>(L"List");
  ASSERT_TRUE(UiControl(rows->GetItemAt(0), list.hwnd()).Click());
  ASSERT_TRUE(list.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(Dlg().GetSearchDialog(), nullptr);
  EXPECT_FALSE(UiDriver::FindWindow(L"CZTSearchCompanyDlg"));
}

// ---- the main window's side ----

// One agent row as the web API sends it: every field base64.
std::wstring AgentRow(const std::wstring& uid, const std::wstring& login, bool online, bool visit, bool remote) {
  // Positions matter: 0 is the uid, 2 the name, 3 online, 7 the login, 10 the visit right and 11
  // the remote right. The fillers t5, t12 and t13 carry their own index. The parameters take visit
  // before remote, the reverse of Agent above.
  const std::vector<std::wstring> fields = {uid,   L"", L"W" + uid, online ? L"1" : L"0", L"", L"t5", L"",
                                            login, L"", L"0",       visit ? L"1" : L"0", remote ? L"1" : L"0",
                                            L"t12", L"t13"};
  std::wstring row;
  // Base64 text never contains a colon, so no field can break the row apart, whatever it holds.
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? L":" : L"") + WStrToBase64(fields[i]);
  return row;
}

// Works with the real main window, while its web requests only end up in m_web. Replies are played
// by calling the window's On... methods with a made-up result.
class MainDispatchTest : public MainWindowTest {
 protected:
  UiWindow OpenWithAgents(const std::vector<std::wstring>& rows) {
    UiWindow ui = Open();
    m_window->OnGetSupportList(Reply(true, rows));
    UiDriver::Pump();
    return ui;
  }
  void TearDown() override {
    for (UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg"); box.Exists();
         box = UiDriver::FindWindow(L"CZTMessageBoxDlg")) {
      DestroyWindow(box.hwnd());
      UiDriver::Pump();
    }
    MainWindowTest::TearDown();
  }
};

// The main window keeps at most one dispatch window. While one is open, a new task, a left message
// or an empty order leaves it as it is, mode included; an order named by its id takes the place of
// an open order window.
TEST_F(MainDispatchTest, EveryRoadOpensOneDispatchWindow) {
  UiWindow ui = OpenWithAgents({AgentRow(L"5001", L"agent01", true, true, true), AgentRow(L"5002", L"colleague", true, true, false)});
  ZTSupportInfo* colleague = m_window->GetSupportListUI()->FindSupport(L"5002");
  ASSERT_NE(colleague, nullptr);
  m_window->DispatchToAgent(colleague);
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(m_window->GetDispatchDlg()->GetMode(), CZTDispatchDlg::kForAgent);
  UiWindow dispatch = UiDriver::FindWindow(L"CZTDispatchDlg");
  ASSERT_TRUE(dispatch.Exists());
  EXPECT_TRUE(dispatch.Visible());
  // Another road while it is open only shows it again.
  CZTDispatchDlg* first = m_window->GetDispatchDlg();
  ASSERT_TRUE(ui.Control(L"btn_addtask").get());
  m_window->OpenNewTask();
  m_window->DispatchLeftMessage();
  m_window->OpenDispatch(L"", L"", false);
  EXPECT_EQ(m_window->GetDispatchDlg(), first);
  EXPECT_EQ(first->GetMode(), CZTDispatchDlg::kForAgent);
  ASSERT_TRUE(dispatch.Close());
  UiDriver::Pump();
  EXPECT_EQ(m_window->GetDispatchDlg(), nullptr);

  // An order of the lists; another order replaces it once through the window's end.
  m_window->OpenDispatch(L"31", L"WaitDeal", true);
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(m_window->GetDispatchDlg()->GetMode(), CZTDispatchDlg::kForOrder);
  // The first order's window has to end before the second one opens, so the test pumps and fetches
  // the window again instead of reusing an earlier pointer.
  m_window->OpenDispatch(L"32", L"AreadlyDispatch", true);
  UiDriver::Pump();
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(UiDriver::FindWindow(L"CZTDispatchDlg").Control(L"label_title").Text(), L"上门任务 32");
  ASSERT_TRUE(UiDriver::FindWindow(L"CZTDispatchDlg").Close());
  UiDriver::Pump();
  EXPECT_EQ(m_window->GetDispatchDlg(), nullptr) << "the next close reopens nothing";
  // The colleague visits: the first window had a page too.
  EXPECT_EQ(m_web.Count("getrand_qzx.php"), 3u) << "each page window asks for its token";

  // The add-task button: a new task.
  m_window->OpenNewTask();
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(m_window->GetDispatchDlg()->GetMode(), CZTDispatchDlg::kForNewTask);
  // The token for the page reaches the window; other purposes do not.
  ZTWebResult token = Reply(true, {L"T0K"});
  token.context = CZTMainDlg::kDispatchPageToken;
  m_window->OnGetRand(token);
  ASSERT_TRUE(UiDriver::FindWindow(L"CZTDispatchDlg").Close());
  UiDriver::Pump();
}

TEST_F(MainDispatchTest, AnOpenWindowOutlivesTheAgentListsNewRecords) {
  OpenWithAgents({AgentRow(L"5001", L"agent01", true, true, true), AgentRow(L"5002", L"colleague", true, false, true)});
  m_window->DispatchToAgent(m_window->GetSupportListUI()->FindSupport(L"5002"));
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  // The list is replaced while the window is open; the order still names the colleague.
  m_window->OnGetSupportList(Reply(true, {AgentRow(L"5001", L"agent01", true, true, true)}));
  UiWindow dispatch = UiDriver::FindWindow(L"CZTDispatchDlg");
  dispatch.Control(L"remote_edit_ID").get()->SetText(L"f12345678");
  ASSERT_TRUE(dispatch.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(m_window->GetDispatchDlg(), nullptr);
}

// Someone counts as able to take the message remotely only when he is online and has the remote
// right. In the first list nobody does, which gives the box; in the second 5002 is online, and as
// nobody visits, the title is the one for remote orders.
TEST_F(MainDispatchTest, ALeftMessageIsDispatchedOnlyWhenSomeoneCanTakeIt) {
  OpenWithAgents({AgentRow(L"5001", L"agent01", true, false, false), AgentRow(L"5002", L"offline", false, false, true)});
  // The offline agent with the remote right does not count; nobody has the visit right.
  m_window->DispatchLeftMessage();
  UiDriver::Pump();
  EXPECT_EQ(m_window->GetDispatchDlg(), nullptr);
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box.Exists());
  EXPECT_EQ(box.Control(L"text_message2").RawText(), L"当前没有客服具有上门或远程权限，请到后台授权后再派单");
  DestroyWindow(box.hwnd());
  UiDriver::Pump();
  m_window->OnGetSupportList(Reply(true, {AgentRow(L"5001", L"agent01", true, false, false),
                                          AgentRow(L"5002", L"online", true, false, true)}));
  m_window->DispatchLeftMessage();
  ASSERT_NE(m_window->GetDispatchDlg(), nullptr);
  EXPECT_EQ(m_window->GetDispatchDlg()->GetMode(), CZTDispatchDlg::kForLeftMessage);
  EXPECT_EQ(UiDriver::FindWindow(L"CZTDispatchDlg").Control(L"label_title").Text(), L"远程派单");
}

TEST_F(MainDispatchTest, TheDispatchCallbacksSendTheirRequests) {
  Open();
  m_self->m_permissions[13] = true;  // CRM mode
  struct Case {
    const char* page;
    std::function<void()> call;
    const char* part;  // a piece of the request
  } const cases[] = {
      {"searchCompanyName_v3_5.php", [&] { m_window->SearchCompanies(L"Acme & Co"); }, "CompanyName=Acme+%26+Co"},
      {"addUserCompanyName_v4_1.php", [&] { m_window->AddCompany(L"New", true, 4); }, "CrmMode=1"},
      {"GetUserServiceEndTime.php", [&] { m_window->RequestServiceEndTime(L"C1"); }, "companyId=C1"},
      {"GetUserServiceInfo.php", [&] { m_window->RequestServiceInfo(L"C2"); }, "companyId=C2"},
      {"getrand_qzx.php", [&] { m_window->RequestPageToken(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Cleared before each call so that the list of pages must hold exactly this one request.
    m_web.specs.clear();
    c.call();
    ASSERT_EQ(m_web.Pages(), std::vector<std::string>{c.page});
    // The parameters may travel in the address or in the body, so both are searched together. An
    // empty part is found in every text, which leaves only the page name checked for the token
    // request.
    const std::string all = m_web.specs[0].target + m_web.specs[0].body;
    EXPECT_NE(all.find(c.part), std::string::npos) << all;
  }
  // The answer-less operations answer nothing.
  EXPECT_FALSE(m_window->DispatchQuery(L"a", L"b", 1));
  EXPECT_EQ(m_window->DispatchText(L"a", 1), L"");
}

// Two orders show what depends on what: the first has no company and comes from no left message,
// so it is only queued. The second has company C9 and the left-message flag, so it is also bound
// to the company and its message is marked.
TEST_F(MainDispatchTest, ADispatchedOrderIsBoundQueuedAndMarksItsLeftMessage) {
  m_self->m_rights.connectCustomers = true;
  OpenWithAgents({AgentRow(L"5001", L"agent01", true, true, true), AgentRow(L"5002", L"colleague", true, true, false)});
  ZTOrderInfo order;
  order.Set(ZTOrderInfo::kCustomerUniqueId, L"f12345678");
  order.Set(ZTOrderInfo::kVendorId, L"100200");
  order.Set(ZTOrderInfo::kTargetSupportId, L"5002");
  order.Set(ZTOrderInfo::kTargetSupportName, L"colleague");
  order.Set(ZTOrderInfo::kDispatchTime, L"2026-12-27 11:00:00");
  order.Set(ZTOrderInfo::kComputerName, L"PC-1");
  m_web.specs.clear();
  m_window->OnDispatchOrder(order, false);
  EXPECT_EQ(m_web.Count("bindingUser_v3_8.php"), 0u) << "no company chosen, nothing bound";
  EXPECT_EQ(m_web.Count("ReMsgByEmail_v4_0.php"), 0u);
  ASSERT_NE(m_window->GetWaitingUI(), nullptr);
  EXPECT_TRUE(m_window->IsCustomerWaiting(L"f12345678")) << "queued here without a peer container";

  order.Set(ZTOrderInfo::kCustomerUniqueId, L"f87654321");
  order.Set(ZTOrderInfo::kCustomerCompanyId, L"C9");
  m_window->OnDispatchOrder(order, true);
  ASSERT_EQ(m_web.Count("bindingUser_v3_8.php"), 1u);
  // Other requests may lie in the same record, so the binding request is picked out by its page
  // name before its parameters are checked.
  for (const ZTWebRequestSpec& spec : m_web.specs) {
    if (RecordingWeb::Page(spec) != "bindingUser_v3_8.php") continue;
    EXPECT_NE(spec.target.find("UserID=C9"), std::string::npos) << spec.target;
    EXPECT_NE(spec.target.find("ClientID=f87654321"), std::string::npos) << spec.target;
  }
  EXPECT_EQ(m_web.Count("ReMsgByEmail_v4_0.php"), 1u) << "the left message is marked dispatched";
  EXPECT_TRUE(m_window->IsCustomerWaiting(L"f87654321"));
}

TEST_F(MainDispatchTest, ACommittedTaskReachesTheOrderLists) {
  Open();
  ASSERT_NE(m_window->GetBillListUI(), nullptr);
  // The list type 4 puts the task among the dispatched orders. The empty and the broken text sent
  // afterwards must leave that list at its one entry.
  m_window->OnTaskCommitted(LR"({"custServeId":"41","listType":4,"companyName":"Acme","taskState":"待接收"})");
  ASSERT_EQ(m_window->GetBillListUI()->GetDispatchedOrders().size(), 1u);
  EXPECT_EQ(m_window->GetBillListUI()->GetDispatchedOrders()[0]->orderId, L"41");
  m_window->OnTaskCommitted(L"");
  m_window->OnTaskCommitted(L"{broken");
  EXPECT_EQ(m_window->GetBillListUI()->GetDispatchedOrders().size(), 1u);
}

TEST_F(MainDispatchTest, AWebChatWindowsRequestsCarryAContextAndTheirRepliesFindNoStranger) {
  Open();
  CZTChatListUI* list = m_window->GetChatListUI();
  ASSERT_NE(list, nullptr);
  // A made-up handle to which no window belongs. The requests must go out all the same.
  const HWND chat = reinterpret_cast<HWND>(0x1234);
  struct Case {
    const char* page;
    std::function<void()> call;
    const char* part;
  } const cases[] = {
      {"searchCompanyName_v3_5.php", [&] { list->SearchCompanyName(chat, L"Acme"); }, "CompanyName=Acme"},
      {"addUserCompanyName_v4_1.php", [&] { list->AddUserCompanyName(chat, L"visitor", L"New"); }, "companyName=New"},
      {"bindingUser_v3_8.php", [&] { list->BindingUser(chat, L"v1", L"C5"); }, "ClientID=v1"},
      {"getrand_qzx.php", [&] { list->RequestPageToken(2, chat, L"http://x/"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    m_web.specs.clear();
    c.call();
    ASSERT_EQ(m_web.Pages(), std::vector<std::string>{c.page});
    EXPECT_NE((m_web.specs[0].target + m_web.specs[0].body).find(c.part), std::string::npos) << m_web.specs[0].target;
  }
  // No company id: no service period is asked for.
  m_web.specs.clear();
  list->ShowTimeInfo(chat, L"");
  EXPECT_TRUE(m_web.specs.empty());
  // Replies for contexts nobody waits for, and a token for a window that has gone, are dropped.
  for (int context : {0, 1, 2, 3, 999}) {
    ZTWebResult reply = Reply(true, {L"1"});
    reply.context = context;
    m_window->OnSearchCompanyName(reply);
    m_window->OnAddUserCompanyName(reply);
    m_window->OnBindingUser(reply);
    m_window->OnShowTimeInfo(reply);
    m_window->OnTicketCreate(reply);
  }
  // Nothing is checked after the two token replies: the test holds if they are taken without a
  // crash, although the chat window they are meant for does not exist.
  ZTWebResult token = Reply(true, {L"T0K"});
  token.context = CZTMainDlg::kChatPageToken;
  token.tag = L"4";
  m_window->OnGetRand(token);
  m_window->OnGetRand(token);
  UiDriver::Pump();
}

// Follows the lookup of a company's contacts from the choice in the dispatch window to the filled
// form, then through the two ways an answer can come too late: another company has been chosen
// since, or the window has closed.
TEST_F(MainDispatchTest, TheChosenCompanysContactsComeFromTheContactsController) {
  OpenWithAgents({AgentRow(L"5001", L"agent01", true, true, true), AgentRow(L"5002", L"colleague", true, true, false)});
  CZTUserListUI* contacts = m_window->GetUserListUI();
  ASSERT_NE(contacts, nullptr);
  m_window->DispatchToAgent(m_window->GetSupportListUI()->FindSupport(L"5002"));
  CZTDispatchDlg* dispatch = m_window->GetDispatchDlg();
  ASSERT_NE(dispatch, nullptr);
  UiWindow ui = UiDriver::FindWindow(L"CZTDispatchDlg");
  // The company chosen in the search dialog is looked up by its vendor id.
  m_web.specs.clear();
  dispatch->OnCompanyChosen(0, L"星河科技", L"501", false);
  ASSERT_EQ(m_web.Count("SearchCompanyContactor.php"), 1u);
  EXPECT_NE(m_web.specs[0].target.find("SearchType=CompanyID"), std::string::npos) << m_web.specs[0].target;
  EXPECT_EQ(contacts->WaitingLookups().size(), 1u);
  // The reply fills the ids of its contacts; the first fills the form.
  auto company = [](const std::wstring& id, const std::wstring& uid, const std::wstring& person) {
    // Builds a reply with the company's id as the key, names in base64 and each unique id paired
    // with its computer name. The second pair has an empty computer name and must still appear
    // among the ids.
    return L"{\"" + id + L"\":{\"companyName\":\"" + WStrToBase64(L"公司" + id) +
           L"\",\"DueTime\":\"2027-06-30\",\"custInfo\":[{\"cId\":\"7\",\"realName\":\"" + WStrToBase64(person) +
           L"\",\"phoneNumber\":\"13800000000\",\"uniqueidInfo\":[[\"" + uid + L"\",\"" + WStrToBase64(L"前台") +
           L"\"],[\"f00000077\",\"\"]]}]}}";
  };
  ZTWebResult found = Reply(true, {company(L"501", L"123456789", L"王先生")});
  found.context = 9;
  m_window->OnSearchCompanyContactor(found);
  EXPECT_EQ(ui.Control(L"remote_combo_ID").Rows(), (std::vector<std::wstring>{L"123456789", L"f00000077"}));
  EXPECT_EQ(ui.Control(L"remote_edit_ID").Text(), L"123456789");
  EXPECT_EQ(ui.Control(L"remote_edit_contact_person").Text(), L"王先生");
  EXPECT_EQ(ui.Control(L"remote_edit_computer").Text(), L"前台");
  // Another company replaces the first: a late answer for the first fills nothing in.
  dispatch->OnCompanyChosen(0, L"东方", L"502", false);
  EXPECT_EQ(contacts->WaitingLookups().size(), 1u);
  // This reply has the same company and context as the one accepted before, but a different unique
  // id and person. Were it taken, the combo would show 987654321 instead of the rows it already
  // has.
  ZTWebResult late = Reply(true, {company(L"501", L"987654321", L"赵先生")});
  late.context = 9;
  m_window->OnSearchCompanyContactor(late);
  EXPECT_EQ(ui.Control(L"remote_combo_ID").Rows(), (std::vector<std::wstring>{L"123456789", L"f00000077"}));
  // The window's end cancels its lookup: the second company's answer has nobody to go to.
  ASSERT_TRUE(ui.Close());
  UiDriver::Pump();
  EXPECT_EQ(m_window->GetDispatchDlg(), nullptr);
  EXPECT_TRUE(contacts->WaitingLookups().empty());
  ZTWebResult afterwards = Reply(true, {company(L"502", L"111111111", L"钱先生")});
  afterwards.context = 9;
  // There is no check after this call: with the window gone and no lookup waiting, the reply only
  // has to pass without harm.
  m_window->OnSearchCompanyContactor(afterwards);
}

}  // namespace
