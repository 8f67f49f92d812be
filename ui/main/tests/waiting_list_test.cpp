// The waiting-customer list of the main window, driven as the hub's peer events drive it and
// clicked as the agent clicks it.
#include <functional>
#include <string>
#include <vector>

#include "ui/main/CZTWaitingUI.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

// Writes each callback down as one line of text, so a test can compare the whole sequence at once:
// a missing, extra or reordered call fails the comparison.
struct RecordingWaitingOwner : CZTWaitingUICallback {
  void OnConnectWaiting(const std::wstring& connectKey, ZTWaitingItem* item) override {
    // The first word after "connect" is the key to connect with, the second the record's own
    // waiting key. They differ for a customer with a prefix: "connect 900000001-222 222". A null
    // record is written as "-".
    calls.push_back(L"connect " + connectKey + L" " + (item ? item->waitKey : L"-"));
    // Runs after the call has been noted and is the last use of the record here, so a hook may
    // take the customer off the list.
    if (onConnect) onConnect(item);
  }
  void OnSendMassMessage(const std::wstring& text) override { calls.push_back(L"mass " + text); }
  void OnViewWaiting(const std::wstring& key) override { calls.push_back(L"view " + key); }
  void OnCancelDispatch(const std::wstring&, const std::wstring&, const std::wstring& key,
                        const std::wstring&) override {
    calls.push_back(L"cancel " + key);
  }
  std::vector<std::wstring> calls;
  std::function<void(ZTWaitingItem*)> onConnect;
};

// Makes a heap record to be handed to AddWaiting, which takes it over even when it refuses it.
// Company and computer texts are built from the key, so "K1" gives "公司K1" and "PC-K1" and a
// mixed-up row shows in the comparison.
ZTWaitingItem* Customer(const std::wstring& key, const std::wstring& supportId, const std::wstring& queueTime) {
  auto* item = new ZTWaitingItem;
  item->waitKey = key;
  item->support_id = supportId;
  item->queue_time = queueTime;
  item->company_name = L"公司" + key;
  item->computer_name = L"PC-" + key;
  item->supportName = L"客服" + supportId;
  return item;
}

class WaitingListTest : public MainWindowTest {
 protected:
  // Puts the recording owner in place of the one set by the main window, so clicks on rows end up
  // in m_queueOwner. A null list is only reported here, because ASSERT cannot leave a function
  // that returns a value; that is why the tests assert m_waiting again.
  UiWindow OpenWithQueue() {
    UiWindow ui = Open();
    m_waiting = m_window->GetWaitingUI();
    EXPECT_NE(m_waiting, nullptr);
    if (m_waiting) m_waiting->Init(&m_queueOwner);
    return ui;
  }
  // True only if the record was accepted and its key was not yet listed. A replacement therefore
  // gives false here, and the test of a repeated key calls AddWaiting itself.
  bool Add(ZTWaitingItem* item, const std::wstring& self = L"5001") {
    bool isNew = false;
    const bool added = m_waiting->AddWaiting(self, item, isNew);
    return added && isNew;
  }
  DuiLib::CListUI* List(const UiWindow& ui) const { return ui.Control(L"_waiting_list").as<DuiLib::CListUI>(L"List"); }
  // The waiting keys of the rows from the top.
  std::vector<std::wstring> Keys(const UiWindow& ui) const {
    std::vector<std::wstring> keys;
    DuiLib::CListUI* list = List(ui);
    for (int i = 0; list && i < list->GetCount(); ++i) {
      // The row's tag holds the address of its record, so the keys are read through the rows
      // themselves and show what the list control really displays.
      keys.push_back(reinterpret_cast<ZTWaitingItem*>(list->GetItemAt(i)->GetTag())->waitKey);
    }
    return keys;
  }
  UiControl Cell(const UiWindow& ui, const std::wstring& name, const ZTWaitingItem* item) const {
    // The cells have the same names in each row; the record's address as tag picks the row. After
    // a replacement the new record has to be passed.
    return ui.Control(name, reinterpret_cast<UINT_PTR>(item));
  }

  CZTWaitingUI* m_waiting = nullptr;
  RecordingWaitingOwner m_queueOwner;
};

TEST_F(WaitingListTest, RowsShowTheKeyMarksComputerAndShortenedQueueTime) {
  // The first line tells the inputs, from the overdue flag to the dispatch target; the second
  // holds the texts the row must then show.
  struct Case {
    const char* what;
    bool overdue, byPassword;
    std::wstring customInfo, queueTime, target;
    std::wstring id, tip, computer, time, dispatchMark;
  };
  // A full queue time loses its year and seconds: "2026-12-27 10:05:09" becomes "12-27 10:05",
  // while the shorter "10:05" and "12345678901" stay whole. Custom info takes the place of the
  // computer name, cut at the colon only if there is exactly one: "a:b:c" is shown whole.
  const std::vector<Case> cases = {
      {"plain", false, false, L"", L"2026-12-27 10:05:09", L"", L"K1", L"", L"PC-K1", L"12-27 10:05", L""},
      {"overdue and by password", true, true, L"", L"10:05", L"", L"K1#+",
       L"该客户服务已过期，并且通过服务密码排队", L"PC-K1", L"10:05", L""},
      {"by password alone", false, true, L"", L"", L"", L"K1+", L"该客户通过服务密码排队", L"PC-K1", L"", L""},
      {"overdue alone", true, false, L"", L"12345678901", L"", L"K1#", L"该客户服务已过期", L"PC-K1",
       L"12345678901", L""},
      {"custom info of two pieces", false, false, L"前台电脑:张三", L"", L"", L"K1", L"", L"前台电脑", L"", L""},
      {"custom info of three pieces", false, false, L"a:b:c", L"", L"", L"K1", L"", L"a:b:c", L"", L""},
      {"custom info without colon", false, false, L"仓库", L"", L"", L"K1", L"", L"仓库", L"", L""},
      {"dispatched", false, false, L"", L"", L"777", L"K1", L"", L"PC-K1", L"", L"派单"},
  };
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZTWaitingItem* item = Customer(L"K1", L"5001", c.queueTime);
    item->overdue = c.overdue;
    item->applyservice_by_pwd = c.byPassword;
    item->custom_info = c.customInfo;
    item->target_unique_id = c.target;
    ASSERT_TRUE(Add(item));
    EXPECT_EQ(Cell(ui, L"wait_id", item).RawText(), c.id);
    EXPECT_EQ(Cell(ui, L"wait_id", item).ToolTip(), c.tip);
    EXPECT_EQ(Cell(ui, L"wait_computer", item).RawText(), c.computer);
    EXPECT_EQ(Cell(ui, L"wait_computer", item).ToolTip(), c.computer);
    EXPECT_EQ(Cell(ui, L"wait_datetime", item).RawText(), c.time);
    EXPECT_EQ(Cell(ui, L"wait_tip", item).RawText(), c.dispatchMark);
    EXPECT_EQ(Cell(ui, L"wait_support", item).RawText(), L"客服5001");
    EXPECT_EQ(Cell(ui, L"wait_company", item).ToolTip(), L"公司K1");
    EXPECT_EQ(List(ui)->GetItemAt(0)->GetFixedHeight(), 30);
    // Each case uses the key K1 again, so the row has to go first; otherwise the next Add would be
    // a replacement and return false.
    EXPECT_TRUE(m_waiting->RemoveWaiting(L"K1"));
    EXPECT_EQ(List(ui)->GetCount(), 0);
  }
}

TEST_F(WaitingListTest, OwnCustomersLeadInQueueTimeOrderAndAnAnnouncedKeyKeepsItsRow) {
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  EXPECT_TRUE(Add(Customer(L"other1", L"6001", L"2026-12-27 09:00:00")));
  EXPECT_TRUE(Add(Customer(L"own2", L"5001", L"2026-12-27 10:00:00")));
  EXPECT_TRUE(Add(Customer(L"own1", L"5001", L"2026-12-27 09:30:00")));
  EXPECT_TRUE(Add(Customer(L"other2", L"6001", L"2026-12-27 08:00:00")));
  EXPECT_TRUE(Add(Customer(L"own2b", L"5001", L"2026-12-27 10:00:00")));  // same time: after the earlier arrival
  // Only the agent's own customers are sorted by time. Those of 6001 follow in order of arrival:
  // other1 of 09:00 stays ahead of other2 of 08:00.
  EXPECT_EQ(Keys(ui), (std::vector<std::wstring>{L"own1", L"own2", L"own2b", L"other1", L"other2"}));

  EXPECT_EQ(m_waiting->Count(), 5);
  EXPECT_EQ(m_waiting->CountForSupport(L"5001"), 3);
  EXPECT_EQ(m_waiting->CountForSupport(L"6001"), 2);
  EXPECT_EQ(m_waiting->CountForSupport(L"7001"), 0);
  // Counts the agent's customers with a strictly earlier time: only own1 (09:30) comes before
  // 10:00, as own2 and own2b are equal to it. For 11:00 all three count, and an empty time gives
  // 0.
  EXPECT_EQ(m_waiting->GetQueuePosition(L"5001", L"2026-12-27 10:00:00"), 1);
  EXPECT_EQ(m_waiting->GetQueuePosition(L"5001", L"2026-12-27 11:00:00"), 3);
  EXPECT_EQ(m_waiting->GetQueuePosition(L"5001", L""), 0);

  // A second announcement of "own2" replaces the record in its row: no second row, new texts.
  ZTWaitingItem* again = Customer(L"own2", L"5001", L"2026-12-27 10:00:00");
  again->company_name = L"新公司";
  again->bind_companyid = L"B-9";
  // Starts as true so that the false below proves AddWaiting set it.
  bool isNew = true;
  ASSERT_TRUE(m_waiting->AddWaiting(L"5001", again, isNew));
  EXPECT_FALSE(isNew);
  EXPECT_EQ(Keys(ui), (std::vector<std::wstring>{L"own1", L"own2", L"own2b", L"other1", L"other2"}));
  EXPECT_EQ(Cell(ui, L"wait_company", again).RawText(), L"新公司");
  std::wstring bind = L"unchanged", support = L"unchanged";
  m_waiting->GetBindCompanyId(L"own2", bind);
  m_waiting->GetSupportId(L"own2", support);
  EXPECT_EQ(bind, L"B-9");
  EXPECT_EQ(support, L"5001");
  // A key that is not listed leaves the caller's string alone, so the value from the lookup before
  // is still there.
  m_waiting->GetSupportId(L"absent", support);
  EXPECT_EQ(support, L"5001");

  // And the row's buttons now lead to the new record.
  ui.Paint();
  ASSERT_TRUE(Cell(ui, L"wait_connect", again).Click());
  EXPECT_EQ(m_queueOwner.calls, (std::vector<std::wstring>{L"connect own2 own2"}));
}

TEST_F(WaitingListTest, RemovalsByEveryRouteDropTheRowAndAbsentKeysAreRefused) {
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  for (const wchar_t* key : {L"a", L"b", L"c", L"d"}) ASSERT_TRUE(Add(Customer(key, L"5001", L"")));
  EXPECT_TRUE(m_window->IsCustomerWaiting(L"b"));
  // A bill dealt with and a remote cancel both take the customer off the list just as
  // RemoveWaiting does; the second argument does not have to match anything.
  EXPECT_TRUE(m_waiting->OnDealBill(L"b", L"ignored"));
  EXPECT_TRUE(m_waiting->OnCancelRemoteBill(L"c", L""));
  EXPECT_TRUE(m_waiting->RemoveWaiting(L"a"));
  EXPECT_FALSE(m_waiting->RemoveWaiting(L"a"));
  EXPECT_FALSE(m_waiting->OnDealBill(L"zz", L""));
  EXPECT_FALSE(m_waiting->RefreshWaiting(L"zz", true));
  EXPECT_FALSE(m_window->IsCustomerWaiting(L"b"));
  EXPECT_TRUE(m_window->IsCustomerWaiting(L"d"));
  EXPECT_EQ(Keys(ui), (std::vector<std::wstring>{L"d"}));
  EXPECT_EQ(m_waiting->Count(), 1);
}

TEST_F(WaitingListTest, ClicksOnARowReachTheOwnerWithTheConnectKey) {
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  ZTWaitingItem* plain = Customer(L"111", L"5001", L"1");
  ZTWaitingItem* prefixed = Customer(L"222", L"5001", L"2");
  // The connect key is the prefix, a "-" and the waiting key: "900000001-222". Without a prefix it
  // is the waiting key alone, and the view click passes the waiting key in either case.
  prefixed->connectPrefix = L"900000001";
  ASSERT_TRUE(Add(plain));
  ASSERT_TRUE(Add(prefixed));
  ui.Paint();
  ASSERT_TRUE(Cell(ui, L"wait_connect", plain).Click());
  ASSERT_TRUE(Cell(ui, L"wait_connect", prefixed).Click());
  ASSERT_TRUE(Cell(ui, L"wait_view", prefixed).Click());
  EXPECT_EQ(m_queueOwner.calls,
            (std::vector<std::wstring>{L"connect 111 111", L"connect 900000001-222 222", L"view 222"}));

  // Texts of the row are not buttons; and without an owner the clicks are dropped.
  m_queueOwner.calls.clear();
  ASSERT_TRUE(Cell(ui, L"wait_company", plain).Click());
  m_waiting->Init(nullptr);
  ASSERT_TRUE(Cell(ui, L"wait_connect", plain).Click());
  EXPECT_TRUE(m_queueOwner.calls.empty());
  EXPECT_TRUE(m_owner.calls.empty());  // nothing reached the main window's own owner either
}

TEST_F(WaitingListTest, TheOwnerMayTakeTheCustomerOffTheListFromTheClickOnHisRow) {
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  ZTWaitingItem* first = Customer(L"111", L"5001", L"1");
  ASSERT_TRUE(Add(first));
  ASSERT_TRUE(Add(Customer(L"222", L"5001", L"2")));
  // The record and its row go while the click on that row is still being handled, so after this
  // callback the click code must not touch either of them.
  m_queueOwner.onConnect = [this](ZTWaitingItem* item) { EXPECT_TRUE(m_waiting->RemoveWaiting(item->waitKey)); };
  ui.Paint();
  ASSERT_TRUE(Cell(ui, L"wait_connect", first).Click());
  // Work left in the message queue and a repaint come after the removal, to show that nothing
  // still leads to the removed row.
  UiDriver::Pump();
  ui.Paint();
  EXPECT_EQ(Keys(ui), (std::vector<std::wstring>{L"222"}));
  EXPECT_EQ(m_queueOwner.calls, (std::vector<std::wstring>{L"connect 111 111"}));
}

TEST_F(WaitingListTest, EntriesNotAnnouncedFor100SecondsGoAtASweepAtMostEvery10Seconds) {
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  // Seconds from here: sweep at 60, "late" added at 95, sweep at 101 drops "gone", sweep at 190,
  // none at 196, sweep at 201 drops "late". "alive" is announced again at least every 89 seconds
  // and so stays.
  ASSERT_TRUE(Add(Customer(L"alive", L"5001", L"1")));
  ASSERT_TRUE(Add(Customer(L"gone", L"5001", L"2")));
  UiDriver::Advance(60000);
  ASSERT_TRUE(m_waiting->RefreshWaiting(L"alive", true));  // a sweep: nothing is 100 s old yet
  UiDriver::Advance(35000);
  // Adding does not sweep: the last sweep remains the one at 60 seconds.
  ASSERT_TRUE(Add(Customer(L"late", L"5001", L"3")));
  UiDriver::Advance(6000);  // "gone" is 101 s old, but the last sweep was 41 s ago...
  ASSERT_TRUE(m_waiting->RefreshWaiting(L"alive", false));  // ...so this one sweeps
  EXPECT_EQ(Keys(ui), (std::vector<std::wstring>{L"alive", L"late"}));

  UiDriver::Advance(89000);  // a sweep: "late" is 95 s old
  ASSERT_TRUE(m_waiting->RefreshWaiting(L"alive", false));
  UiDriver::Advance(6000);  // "late" is 101 s old, but the last sweep was 6 s ago
  ASSERT_TRUE(m_waiting->RefreshWaiting(L"alive", false));
  EXPECT_TRUE(m_waiting->HasWaiting(L"late"));
  // "late" is now 106 s old and the last sweep 11 s ago, so both limits are passed and it goes.
  UiDriver::Advance(5000);
  ASSERT_TRUE(m_waiting->RefreshWaiting(L"alive", false));
  EXPECT_EQ(Keys(ui), (std::vector<std::wstring>{L"alive"}));
}

TEST_F(WaitingListTest, PeerTextsAreShownAsTheyCameAndALargeQueueIsKept) {
  UiWindow ui = OpenWithQueue();
  ASSERT_NE(m_waiting, nullptr);
  const std::wstring markup = L"<b>粗</b>{c #FF0000}红{/c}&amp;<x>";
  const std::wstring longName(20000, L'长');
  ZTWaitingItem* item = Customer(L"<i>k</i>", L"5001", L"2026-12-27 10:05:09<b>");
  item->company_name = markup;
  item->supportName = longName;
  // The markup has no colon of its own, so the joined text has exactly one and is cut there.
  item->custom_info = markup + L":" + markup;
  ASSERT_TRUE(Add(item));
  ui.Paint();
  EXPECT_EQ(Cell(ui, L"wait_company", item).Text(), markup);
  EXPECT_EQ(Cell(ui, L"wait_id", item).Text(), L"<i>k</i>");
  EXPECT_EQ(Cell(ui, L"wait_computer", item).RawText(), markup);  // the piece before the one colon
  EXPECT_EQ(Cell(ui, L"wait_support", item).RawText(), longName);
  EXPECT_EQ(Cell(ui, L"wait_support", item).ToolTip(), longName);
  EXPECT_EQ(Cell(ui, L"wait_datetime", item).RawText(), L"12-27 10:05");

  for (int i = 0; i < 1000; ++i) {
    // Odd numbers go to 5001: 500 of the 1000, and with the markup customer above 501.
    ASSERT_TRUE(Add(Customer(L"q" + std::to_wstring(i), i % 2 ? L"5001" : L"6001", std::to_wstring(1000 - i))));
  }
  EXPECT_EQ(m_waiting->Count(), 1001);
  EXPECT_EQ(List(ui)->GetCount(), 1001);
  EXPECT_EQ(m_waiting->CountForSupport(L"5001"), 501);
  ui.Paint();
}

TEST_F(WaitingListTest, AnEntryWithoutAListIsDroppedWithALogLine) {
  // With no list control a row cannot be made, so the entry must not be kept either: a customer
  // counted but not shown could never be clicked.
  CZTWaitingUI waiting(nullptr, nullptr);
  waiting.Init(nullptr);
  bool isNew = false;
  EXPECT_FALSE(waiting.AddWaiting(L"5001", Customer(L"k", L"5001", L""), isNew));  // the record is freed
  EXPECT_FALSE(waiting.AddWaiting(L"5001", nullptr, isNew));
  EXPECT_FALSE(waiting.HasWaiting(L"k"));
  EXPECT_EQ(waiting.Count(), 0);
  EXPECT_NE(Log().find(L"waiting list: no row for customer k"), std::wstring::npos);
}

}  // namespace
}  // namespace main_test
