// The connect-by-ID area driven as the agent and the hub drive it: start and cancel, a unit that
// ends during the attempt, the start links' connects (one kept behind a running connect), the
// ID search list, the queue tip and damaged recent IDs.
#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/encoding_helpers.h"
#include "transport/ZTWaitUserInfo.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

// The tests call m_window and click its controls, then read from m_owner.calls what the window
// asked of its owner. Setting m_owner.connects to false makes the owner refuse a connect.
class ConnectAreaTest : public MainWindowTest {
 protected:
  // The start parameters are a singleton and outlive the test. Left in place, an ID set here would
  // be connected as soon as a later test brings its window online.
  void TearDown() override {
    CZTStartupParam& start = CZTStartupParam::GetInstance();
    start.SetAction(L"");
    start.SetUniqueId(L"");
    start.SetConnectToken(L"");
    start.SetSessionId(L"");
    start.SetCustomerId(L"");
    MainWindowTest::TearDown();
  }
  // The window online, with its connect page shown.
  UiWindow OpenOnline(int accountIndex = 0) {
    UiWindow ui = Open(accountIndex);
    m_window->OnOnlineStateChanged(1);
    // The click switches to the connect page the way the agent does, so that the area's controls
    // can be visible and the ID field can take typed text.
    ui.Control(L"opt_remote").Click();
    return ui;
  }
  int Progress(UiWindow& ui) { return ui.Control(L"progress_connect").as<DuiLib::CProgressUI>(L"Progress")->GetValue(); }
};

TEST_F(ConnectAreaTest, StartAndCancelNameTheCustomerAndProxyOfTheIdText) {
  UiWindow ui = Open();
  m_window->ShowPage(CZTMainDlg::kPageRemote);
  // Offline: the area says so, the owner is never asked.
  EXPECT_FALSE(m_window->StartConnect(L"123456789", nullptr, false));
  // The empty call list proves that the window itself turned the connect down, before the owner
  // could refuse it.
  EXPECT_TRUE(m_owner.calls.empty());
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接失败，你已离线！");
  EXPECT_TRUE(ui.Control(L"text_notify2").Visible());
  // A failure notice stays for 3 seconds, after which the area is idle again; the other tests wait
  // this long before they start the next connect.
  UiDriver::Advance(3000);
  EXPECT_FALSE(ui.Control(L"text_notify").Visible());

  m_window->OnOnlineStateChanged(1);
  // A refusal is the owner's to show: the area stays idle.
  m_owner.connects = false;
  EXPECT_FALSE(m_window->StartConnect(L"12345", nullptr, false));
  // After the owner's refusal nothing of an attempt may remain: the button is usable, no notice
  // shows and the progress is at 0.
  EXPECT_TRUE(ui.Control(L"btn_connect").Enabled());
  EXPECT_FALSE(ui.Control(L"text_notify").Visible());
  EXPECT_EQ(Progress(ui), 0);

  m_owner.connects = true;
  // The refused connect was recorded as well, so the list is emptied to leave only the calls of
  // the attempt that follows.
  m_owner.calls.clear();
  // The text is split at the hyphen: 900000001 is the proxy and 123456789 the customer, while the
  // part in brackets does not reach the owner. The last argument adds the "auto" to the call.
  EXPECT_TRUE(m_window->StartConnect(L"900000001-123456789 (蓝海 PC-7)", nullptr, true));
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"connect 123456789 by 900000001 auto"});
  EXPECT_FALSE(m_owner.hadRecord);
  EXPECT_FALSE(ui.Control(L"btn_connect").Enabled());
  // Cancelling is not possible from the first moment; the button is enabled only some time into
  // the attempt, here checked after 10 seconds.
  EXPECT_FALSE(ui.Control(L"btn_cancel").Enabled());
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"正在检查双方是否在线");
  EXPECT_FALSE(ui.Control(L"text_notify2").Visible());
  EXPECT_EQ(Progress(ui), 9);
  UiDriver::Advance(10000);
  EXPECT_EQ(Progress(ui), 33);
  ASSERT_TRUE(ui.Control(L"btn_cancel").Enabled());
  ASSERT_TRUE(ui.Control(L"btn_cancel").Click());
  // The cancel has to name the same customer and proxy as the connect, together with the unit's
  // index 7, which OnUnitEnded gets below.
  EXPECT_EQ(m_owner.calls.back(), L"cancel 123456789 by 900000001 7");
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接失败，您取消了连接!");
  EXPECT_TRUE(ui.Control(L"text_notify2").Visible());
  // The cancelled attempt's unit ends: that is no time-out of the customer.
  m_window->OnUnitEnded("123456789", 7);
  // The notice is looked at 500 ms after the cancel and again 2500 ms later. Together that is the
  // 3 seconds after which the area goes idle, so the unit's end neither replaced the notice nor
  // prolonged it.
  UiDriver::Advance(500);
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接失败，您取消了连接!");
  UiDriver::Advance(2500);
  EXPECT_TRUE(ui.Control(L"btn_connect").Enabled());
  EXPECT_FALSE(ui.Control(L"text_notify").Visible());
  // The two calls are the connect and the cancel. Waiting out the full 45 seconds shows that the
  // cancel also stopped the time-out of the attempt.
  UiDriver::Advance(45000);
  EXPECT_EQ(m_owner.calls.size(), 2u) << "no time-out after the cancel";
}

// A unit is the attempt's own only if both the customer and the index match, so each of the two is
// made wrong on its own before the right pair is sent.
TEST_F(ConnectAreaTest, AUnitEndingDuringTheAttemptEndsItOnlyWhenItIsTheAttemptsOwn) {
  UiWindow ui = OpenOnline();
  ASSERT_TRUE(m_window->StartConnect(L"123456789", nullptr, false));
  // Another socket of the customer, or another customer's unit with this index: nothing.
  m_window->OnUnitEnded("123456789", 8);
  m_window->OnUnitEnded("987654321", 7);
  UiDriver::Advance(1000);
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"正在检查双方是否在线");
  // Its own unit: the time-out fires at once.
  m_window->OnUnitEnded("123456789", 7);
  // A tenth of a second is enough here, although the regular time-out would come only after 45
  // seconds.
  UiDriver::Advance(100);
  // The order counts: the running connect is cancelled first, and only then is the owner told that
  // it failed.
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"connect 123456789", L"cancel 123456789 7",
                                                       L"failed 123456789 7"}));
  EXPECT_EQ(ui.Control(L"text_notify").Text(), L"连接失败，对方不在线！");
  // The failure is also stored in the external configuration, under the customer's ID, apart from
  // the notice that the agent sees.
  EXPECT_NE(CZTConfig::GetInstance().GetExternalConfig().GetValue("ConnectionStatus").find("\"123456789\":\"2\""),
            std::string::npos);
  // The failure notice has to run out first, so that the next connect starts from an idle area.
  UiDriver::Advance(3000);

  // While the customer is asked to accept, the end of its unit brings the area back to idle.
  ASSERT_TRUE(m_window->StartConnect(L"123456789", nullptr, false));
  // From here on the end of the unit is no longer handled as a time-out: no failure notice
  // appears.
  m_window->SetAcceptPending();
  m_window->OnUnitEnded("123456789", 7);
  // No time is advanced since the unit ended, so the area must be idle when OnUnitEnded returns.
  EXPECT_TRUE(ui.Control(L"btn_connect").Enabled());
  EXPECT_FALSE(ui.Control(L"text_notify").Visible());
  EXPECT_EQ(Progress(ui), 0);
  UiDriver::Advance(46000);
  // Three calls come from the first attempt and one is the new connect. The end of the second
  // attempt therefore made neither a cancel nor a failed call.
  EXPECT_EQ(m_owner.calls.size(), 4u) << "the attempt ended; no time-out follows";
}

TEST_F(ConnectAreaTest, StartLinksConnectWithTheirRecordAndARemoteLinkWaitsForTheRunningConnect) {
  UiWindow ui = Open();
  // While the agent is offline both kinds of link are refused by the window, without a call to the
  // owner.
  EXPECT_FALSE(m_window->ConnectFromStartLink(L"123456789", L"ct", 0, L"crm:7", L"s9"));
  EXPECT_FALSE(m_window->ConnectFromUserUniqueId(L"123456789", L"crm:7"));
  EXPECT_TRUE(m_owner.calls.empty());

  // Online before the agent was: the pending links run in order, the remote one first.
  CZTStartupParam& start = CZTStartupParam::GetInstance();
  // The action is written "Remote" here and "remote" further down, and both are taken: its letter
  // case does not matter.
  start.SetAction(L"Remote");
  start.SetUniqueId(L"111111111");
  start.SetConnectToken(L"ct");
  start.SetSessionId(L"s9");
  start.SetCustomerId(L"222222222");
  m_owner.connects = false;  // the user unique id's connect does not start: it stays
  m_window->OnOnlineStateChanged(1);
  // Both connects are refused by the owner, yet the links end differently: the remote link is used
  // up by its one try, while the customer ID is kept for a later one.
  EXPECT_EQ(m_owner.calls, (std::vector<std::wstring>{L"connect 111111111", L"connect 222222222"}));
  EXPECT_EQ(start.GetUniqueId(), L"");
  EXPECT_EQ(start.GetAction(), L"");
  EXPECT_EQ(start.GetCustomerId(), L"222222222");
  EXPECT_EQ(m_owner.lastRecord.customInfo, L"");
  m_owner.connects = true;
  m_owner.calls.clear();

  ui.Control(L"opt_remote").Click();
  ASSERT_TRUE(m_window->ConnectFromStartLink(L"333333333", L"token-1", 0, L"crm:7", L"s10"));
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"333333333");
  ASSERT_TRUE(m_owner.hadRecord);
  const ZTConnectUserInfo& record = m_owner.lastRecord;
  EXPECT_EQ(record.token, L"token-1");
  EXPECT_EQ(record.customInfo, L"crm:7");
  EXPECT_EQ(record.sessionid, L"s10");
  // The record has autoConnect set although the call below lacks the "auto" ending; the flag in
  // the record and the one passed to the owner are separate.
  EXPECT_TRUE(record.autoConnect);
  EXPECT_TRUE(record.applyByPassword);
  EXPECT_FALSE(record.notDispatched);
  EXPECT_TRUE(record.showchat);
  EXPECT_EQ(m_owner.calls, std::vector<std::wstring>{L"connect 333333333"}) << "no auto-connect flag";
  EXPECT_TRUE(m_window->IsConnectRunning());

  // A second remote link while this one runs is refused and dropped; the customer id stays.
  EXPECT_FALSE(m_window->ConnectFromStartLink(L"444444444", L"token-2", 0, L"", L"s11"));
  start.SetAction(L"remote");
  start.SetUniqueId(L"444444444");
  start.SetConnectToken(L"token-2");
  start.SetSessionId(L"s11");
  // The pending remote link meets the running connect to 333333333. All four of its parameters are
  // cleared even though it was not connected, so that it cannot start later by surprise.
  m_window->ConnectPendingStartLinks();
  EXPECT_EQ(start.GetUniqueId(), L"");
  EXPECT_EQ(start.GetAction(), L"");
  EXPECT_EQ(start.GetConnectToken(), L"");
  EXPECT_EQ(start.GetSessionId(), L"");
  EXPECT_NE(Log().find(L"remote link to 444444444 not connected, dropped"), std::wstring::npos);
  // One call is the connect to 333333333 and the other the retried customer ID, so neither try of
  // 444444444 got as far as the owner.
  EXPECT_EQ(m_owner.calls.size(), 2u);  // the customer id of before tried again
  m_window->OnConnectFailed();
  UiDriver::Advance(3000);
  EXPECT_EQ(m_owner.calls.size(), 2u) << "the dropped link does not come back";

  // The user unique id's connect carries the custom information alone.
  m_window->OnConnectFailed();
  UiDriver::Advance(3000);
  ASSERT_TRUE(m_window->ConnectFromUserUniqueId(L"555555555", L"crm:9"));
  EXPECT_EQ(m_owner.lastRecord.customInfo, L"crm:9");
  EXPECT_EQ(m_owner.lastRecord.token, L"");
  // This differs from a remote link, whose record has autoConnect set and carries a token.
  EXPECT_FALSE(m_owner.lastRecord.autoConnect);
  EXPECT_EQ(ui.Control(L"edit_id").RawText(), L"555555555");
}

TEST_F(ConnectAreaTest, TypingListsTheMatchingRecentIdsWithTheirHeight) {
  std::string config = "[Account_0]\n";
  // Nine IDs, 123456780 to 123456788, share their first eight digits, and only the second has a
  // computer name. The tenth entry, with a proxy, matches none of the searches for those digits.
  for (int i = 0; i < 9; ++i) {
    config += "uniqueid_" + std::to_string(i) + "=12345678" + std::to_string(i) + (i == 1 ? " (PC-1)" : "") + "\n";
  }
  config += "uniqueid_9=900000001-777777777\n";
  WriteConfig(config);
  UiWindow ui = OpenOnline();
  UiControl edit = ui.Control(L"edit_id");
  EXPECT_EQ(edit.RawText(), L"123456780");  // the newest recent ID
  // The field is filled with the newest ID at the start; it is emptied so that the search sees
  // only the typed letters.
  edit.get()->SetText(L"");
  ASSERT_TRUE(edit.Type(L"PC"));
  UiControl list = ui.Control(L"_main_search_list");
  EXPECT_TRUE(list.Visible());
  // The first row is a heading. The match is shown with a blank after the opening bracket, unlike
  // the stored text, so StartConnect has to cope with this form as well.
  EXPECT_EQ(list.Rows(), (std::vector<std::wstring>{L"我连接过的", L"123456781 ( PC-1)"}));
  auto* rows = list.as<DuiLib::CListUI>(L"List");
  // Each row takes 27 and the list 5 more: the heading and one match make 59.
  EXPECT_EQ(rows->GetFixedHeight(), 2 * 27 + 5);
  // The heading is disabled because it is no ID that could be picked.
  EXPECT_FALSE(rows->GetItemAt(0)->IsEnabled());
  EXPECT_EQ(rows->GetItemAt(0)->GetPadding().left, 5);
  EXPECT_EQ(rows->GetItemAt(1)->GetPadding().left, 10);
  EXPECT_EQ(rows->GetItemAt(1)->GetPadding().right, 10);

  // A proxy's id matches too; nine matches and the header reach the list's largest height.
  struct Case {
    const wchar_t* typed;
    size_t rows;
    // The height follows the rows only up to a limit: nine matches and the heading would need 10 *
    // 27 + 5 = 275, but the list stays at 252. Without a match there is no heading either, which
    // leaves 0 rows and a height of 5.
    int height;
  } cases[] = {{L"9000", 2, 59},  {L"777", 2, 59},    {L"12345678", 10, 252},
               {L"8", 10, 252}, {L"Pc", 0, 5}};  // the search heeds the letter case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts with an empty list, so the rows counted are those of a single fill.
    rows->RemoveAll();
    m_window->FillIdSearchList(c.typed);
    EXPECT_EQ(list.Rows().size(), c.rows);
    EXPECT_EQ(rows->GetFixedHeight(), c.height);
  }
  rows->RemoveAll();
  m_window->FillIdSearchList(L"9000");
  EXPECT_EQ(list.Rows().back(), L"900000001-777777777");
}

TEST_F(ConnectAreaTest, TheQueueTipAndCountersFollowTheWaitingRows) {
  for (bool alternative : {false, true}) {
    SCOPED_TRACE(alternative ? "alternative layout" : "layout");
    // The layout is chosen before the window is opened, and each pass opens a window of its own.
    m_self->m_alternativeLayout = alternative;
    UiWindow ui = Open();
    // Each layout has two counters, one for a single digit and one for longer numbers; at most one
    // of them may be visible.
    const wchar_t* small = alternative ? L"remote_count3" : L"remote_count";
    const wchar_t* large = alternative ? L"remote_count4" : L"remote_count2";
    EXPECT_FALSE(ui.Control(L"ver_queue_tip").Visible());
    // The alternative layout's options are not shown by this window yet; its hall has no tip.
    if (alternative) ui.Control(L"hor_alternative").get()->SetVisible(true);
    auto* waiting = ui.Control(L"_waiting_list").as<DuiLib::CListUI>(L"List");
    ASSERT_NE(waiting, nullptr);
    // The rows cover the change at ten: 9 uses the small counter and 10 the large one. Going from
    // 250 to 1 and then to 0 on the same window shows that a counter used before is hidden again.
    struct Case {
      int rows;
      bool tip;
      const wchar_t* smallText;  // null: hidden
      const wchar_t* largeText;
    } cases[] = {{9, true, L"9", nullptr}, {10, true, nullptr, L"10"}, {250, true, nullptr, L"250"},
                 {1, true, L"1", nullptr}, {0, false, nullptr, nullptr}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rows);
      waiting->RemoveAll();
      // Blank rows will do, as the tip and the counters depend on the number of rows in the list.
      // The list owns the elements and deletes them in RemoveAll.
      for (int i = 0; i < c.rows; ++i) waiting->Add(new DuiLib::CListTextElementUI);
      m_window->UpdateQueueTip();
      if (!alternative) {
        EXPECT_EQ(ui.Control(L"ver_queue_tip").Visible(), c.tip);
      }
      if (c.tip) {
        EXPECT_EQ(ui.Control(L"text_remind").Text(), L"以下是最近的排队客户，请及时处理");
      }
      EXPECT_EQ(ui.Control(small).Visible(), c.smallText != nullptr);
      EXPECT_EQ(ui.Control(large).Visible(), c.largeText != nullptr);
      if (c.smallText) {
        EXPECT_EQ(ui.Control(small).Text(), c.smallText);
      }
      if (c.largeText) {
        EXPECT_EQ(ui.Control(large).Text(), c.largeText);
      }
    }
    // The window of this pass is closed and its messages are handled before the loop opens the
    // next one.
    m_window->CloseWindow(true);
    UiDriver::Pump();
  }
}

TEST_F(ConnectAreaTest, DamagedRecentIdsAreDroppedWithALogLineAndGoAtTheNextWrite) {
  const std::string huge(5000, '7');
  // Positions 1 to 3 are damaged in different ways: too long, only a bracket part, and a hyphen
  // with no ID on either side. Position 4 has markup characters in its name, which are no damage
  // and must be kept as text.
  WriteConfig("[Account_1]\nuniqueid_0=111111111 (PC-1)\nuniqueid_1=" + huge + "\nuniqueid_2= (x)\nuniqueid_3=-\n" +
              "uniqueid_4=123456789 (<b>bold</b> {x})\nuniqueid_5=333333333\n");
  UiWindow ui = OpenOnline(1);
  // A dropped entry does not end the list: reading goes on behind it, and the three good ones move
  // together.
  EXPECT_EQ(ui.Control(L"combo_id").Rows(),
            (std::vector<std::wstring>{L"111111111 (PC-1)", L"123456789 (<b>bold</b> {x})", L"333333333"}));
  const std::wstring log = Log();
  EXPECT_NE(log.find(L"recent ID Account_1/uniqueid_1 of 5000 characters dropped"), std::wstring::npos);
  EXPECT_NE(log.find(L"recent ID Account_1/uniqueid_2 names no customer, dropped: (x)"), std::wstring::npos);
  EXPECT_NE(log.find(L"recent ID Account_1/uniqueid_3 names no customer, dropped: -"), std::wstring::npos);

  // An over-long typed ID goes to the owner as typed (it refuses and says why).
  m_owner.connects = false;
  EXPECT_FALSE(m_window->StartConnect(std::wstring(100000, L'9'), nullptr, false));
  // The length shows that the window passes the typed ID on whole, without cutting it.
  EXPECT_EQ(m_owner.calls.back().size(), std::wstring(L"connect ").size() + 100000);
  m_owner.connects = true;

  // A successful connect moves its ID to the front and writes the list. 333333333 was already
  // stored, so its old place is removed and the count stays at three.
  m_window->OnConnectSucceeded(L"333333333", L"");
  EXPECT_EQ(ui.Control(L"combo_id").Rows(),
            (std::vector<std::wstring>{L"333333333", L"111111111 (PC-1)", L"123456789 (<b>bold</b> {x})"}));
  const CZTConfigIni ini;
  EXPECT_EQ(ini.GetString(L"Account_1", L"uniqueid_0"), L"333333333");
  EXPECT_EQ(ini.GetString(L"Account_1", L"uniqueid_1"), L"111111111 (PC-1)");
  EXPECT_EQ(ini.GetString(L"Account_1", L"uniqueid_2"), L"123456789 (<b>bold</b> {x})");
  // The three entries now fill positions 0 to 2. Position 3, which held the hyphen, must be
  // without a value, because the first missing position ends the list when it is read again.
  EXPECT_EQ(ini.GetString(L"Account_1", L"uniqueid_3"), L"");
  EXPECT_EQ(ini.GetString(L"Account_1", L"uniqueid_5"), L"333333333") << "behind the end, never read";
}

TEST_F(ConnectAreaTest, AWaitingCustomerLeavesTheQueueWhenConnectedOrTimedOut) {
  m_self->m_rights.connectCustomers = true;
  UiWindow ui = OpenOnline();
  // The agent himself in the agent list (a row of base64 fields), so that customers can queue for him.
  const std::vector<std::wstring> fields = {L"5001", L"", L"", L"1", L"Anna", L"", L"", L"agent01",
                                            L"", L"0", L"0", L"0", L""};
  std::wstring row;
  // Each field is encoded by itself and joined with colons. Base64 has no colon in its alphabet,
  // so a field's text cannot be taken for a separator.
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? L":" : L"") + WStrToBase64(fields[i]);
  ZTWebResult agents;
  agents.ok = true;
  agents.items = {row};
  m_window->OnGetSupportList(agents);
  auto queue = [&](const std::string& customer) {
    ZTWaitUserInfo record;
    record.company_id = L"100200";
    // This has to be the 5001 from the first field of the agent's row, so that the customer queues
    // for an agent who is in the list.
    record.support_id = L"5001";
    record.queue_time = L"2026-12-27 10:59:00";
    // The position, the maximum and the tip are handed back by the call; this test looks only at
    // the queue itself.
    int position = 0, maximum = 0;
    std::wstring tip;
    m_window->QueueDispatchedCustomer(customer, "", record, position, maximum, tip);
  };
  queue("123456789");
  queue("987654321");
  ASSERT_TRUE(m_window->IsCustomerWaiting(L"123456789"));
  EXPECT_EQ(ui.Control(L"remote_count").Text(), L"2");

  ASSERT_TRUE(m_window->StartConnect(L"123456789", nullptr, false));
  // The success takes just this customer out of the queue and updates the counter, from 2 to 1.
  m_window->OnConnectSucceeded(L"123456789", L"");
  EXPECT_FALSE(m_window->IsCustomerWaiting(L"123456789"));
  EXPECT_EQ(ui.Control(L"remote_count").Text(), L"1");
  UiDriver::Advance(3000);

  ASSERT_TRUE(m_window->StartConnect(L"987654321", nullptr, false));
  // The second customer never answers, and after the 45 seconds of the time-out he is removed too.
  // The counter and the tip then disappear instead of showing a 0.
  UiDriver::Advance(45000);
  EXPECT_FALSE(m_window->IsCustomerWaiting(L"987654321"));
  EXPECT_FALSE(ui.Control(L"remote_count").Visible());
  EXPECT_FALSE(ui.Control(L"ver_queue_tip").Visible());
}

TEST_F(ConnectAreaTest, TheFirstMissingPositionEndsTheStoredList) {
  // Position 1 is left out on purpose: 222222222 at position 2 lies behind the gap and is not
  // read. A writer therefore has to number the entries without gaps.
  WriteConfig("[Account_0]\nuniqueid_0=111111111\nuniqueid_2=222222222\n");
  UiWindow ui = Open();
  EXPECT_EQ(ui.Control(L"combo_id").Rows(), std::vector<std::wstring>{L"111111111"});
  EXPECT_EQ(m_window->GetRecentIds().size(), 1u);
}

}  // namespace
}  // namespace main_test
