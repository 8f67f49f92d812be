// The waiting queue as the peers fill it: which customers the main window queues, what it answers
// them, what it tells the web API and the peers, and the agent's actions on a waiting customer.
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "testing/streampeer/udp_event_recorder.h"
#include "transport/CZTUdpContainer.h"
#include "ui/main/tests/main_fixture.h"

namespace main_test {
namespace {

// The peer protocol's datagrams, written down instead of sent.
class SentDatagrams : public UdpEventRecorder {
 public:
  void OnDataReady() override {}
  int SendDatagram(const std::string& peer, const std::string&, const std::wstring& text) override {
    std::wstring shown = text;
    for (wchar_t& c : shown) c = c == L'\0' ? L'|' : c;
    sent.push_back(peer + " " + WideToUtf8(shown));
    return static_cast<int>(text.size() * 2);
  }
  // The datagrams to that peer whose text holds the part.
  int Count(const std::string& peer, const std::string& part) const {
    int count = 0;
    for (const std::string& line : sent) {
      count += line.rfind(peer + " ", 0) == 0 && line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  std::vector<std::string> sent;

 protected:
  void Event(const std::string&) override {}
};

std::wstring AgentRow(const std::wstring& uid, const std::wstring& name, const std::wstring& login) {
  const std::vector<std::wstring> fields = {uid, L"", L"", L"1", name, L"", L"", login, L"", L"0", L"0", L"0", L""};
  std::wstring row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? L":" : L"") + WStrToBase64(fields[i]);
  return row;
}

ZTWaitUserInfo Waiting(const std::wstring& company, const std::wstring& support, const std::wstring& time) {
  ZTWaitUserInfo record;
  record.company_id = company;
  record.support_id = support;
  record.queue_time = time;
  record.company_name = L"Acme";
  return record;
}

class QueueTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    m_self->m_rights.connectCustomers = true;
    m_udp = &m_peers;
  }
  // The window with the agent (5001, "agent01") and a colleague (8, "max") in its agent list.
  UiWindow OpenQueue() {
    UiWindow ui = Open();
    ZTWebResult agents;
    agents.ok = true;
    agents.items = {AgentRow(L"5001", L"Anna", L"agent01"), AgentRow(L"8", L"", L"max")};
    m_window->OnGetSupportList(agents);
    m_waiting = m_window->GetWaitingUI();
    return ui;
  }
  // The customer asks to queue; the answer's position (7 when the window left it alone).
  int Queue(const std::string& customer, const ZTWaitUserInfo& record, const std::string& proxy = "") {
    int position = 7, maximum = 0;
    std::wstring tip;
    m_window->QueueDispatchedCustomer(customer, proxy, record, position, maximum, tip);
    return position;
  }
  // The queue counts told to the web API, as "agent=count".
  std::vector<std::string> CountsSent() const {
    std::vector<std::string> counts;
    for (const ZTWebRequestSpec& spec : m_web.specs) {
      if (RecordingWeb::Page(spec) != "updateWaitUser.php") continue;
      const size_t id = spec.target.find("SupportID=") + 10;
      const size_t count = spec.target.find("WaitUserCount=") + 14;
      counts.push_back(spec.target.substr(id, spec.target.find('&', id) - id) + "=" +
                       spec.target.substr(count, spec.target.find('&', count) - count));
    }
    return counts;
  }

  SentDatagrams m_sent;
  CZTUdpContainer m_peers{"f00005001", &m_sent};
  CZTWaitingUI* m_waiting = nullptr;
};

TEST_F(QueueTest, CustomersAreQueuedRefreshedOrRefusedByTheRules) {
  UiWindow ui = OpenQueue();
  m_web.specs.clear();
  struct Case {
    const char* what;
    std::string customer;
    ZTWaitUserInfo record;
    int position;
    int rows;
    bool peer;
  };
  ZTWaitUserInfo dispatched = Waiting(L"100200", L"8", L"2026-12-27 10:03:00");
  dispatched.target_unique_id = L"333333333";
  const Case cases[] = {
      {"own customer", "111111111", Waiting(L"100200", L"5001", L"2026-12-27 10:01:00"), 0, 1, true},
      {"announced again: refreshed", "111111111", Waiting(L"100200", L"5001", L"2026-12-27 10:01:00"), -1, 1, true},
      {"second for the agent", "222222222", Waiting(L"100200", L"5001", L"2026-12-27 10:02:00"), 1, 2, true},
      {"for the colleague, dispatched", "333333333", dispatched, 0, 3, false},
      {"for an agent not listed", "444444444", Waiting(L"100200", L"99", L"2026-12-27 10:04:00"), -1, 3, false},
      {"another company", "555555555", Waiting(L"777", L"5001", L"2026-12-27 10:05:00"), -1, 3, false},
      {"another company, waiting before", "222222222", Waiting(L"777", L"5001", L"2026-12-27 10:02:00"), -1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Queue(c.customer, c.record), c.position);
    EXPECT_EQ(m_waiting->Count(), c.rows);
    EXPECT_EQ(m_peers.HasUserPeer(c.customer), c.peer);
  }
  EXPECT_TRUE(m_waiting->HasWaiting(L"333333333"));
  EXPECT_EQ(CountsSent(), (std::vector<std::string>{"5001=1", "5001=2", "8=1", "5001=1"}));
  EXPECT_TRUE(ui.Control(L"ver_queue_tip").Visible());
  EXPECT_EQ(ui.Control(L"text_remind").Text(), L"以下是最近的排队客户，请及时处理");
  EXPECT_NE(Log().find(L"customer 555555555 of company 777 refused"), std::wstring::npos);
  EXPECT_NE(Log().find(L"waits for agent 99, who is not listed"), std::wstring::npos);

  // Leaving: offline, unqueued, or taken by a colleague. Only the agent's own customers change
  // his count on the server.
  m_web.specs.clear();
  m_window->OnUserOffline("111111111");
  EXPECT_FALSE(m_peers.HasUserPeer("111111111"));
  m_window->OnUnwaitService("333333333", L"8", L"100200");
  EXPECT_EQ(m_waiting->Count(), 0);
  EXPECT_FALSE(ui.Control(L"ver_queue_tip").Visible());
  EXPECT_EQ(CountsSent(), (std::vector<std::string>{"5001=0"}));
  // Forced (the agent connected to him), a colleague's customer's count is sent too.
  Queue("333333333", dispatched);
  m_web.specs.clear();
  m_window->RemoveWaitingCustomer(L"333333333", true);
  EXPECT_EQ(CountsSent(), (std::vector<std::string>{"8=0"}));
  m_window->RemoveWaitingCustomer(L"333333333", true);  // gone already: nothing
  EXPECT_EQ(CountsSent().size(), 1u);
}

TEST_F(QueueTest, AgentsWithoutTheRightOrOfCompany6001SeeOnlyWhatTheyMay) {
  m_self->m_rights.connectCustomers = false;
  OpenQueue();
  EXPECT_EQ(Queue("111111111", Waiting(L"100200", L"5001", L"10:00")), 7);
  EXPECT_EQ(m_waiting->Count(), 0);
  m_self->m_rights.connectCustomers = true;
  m_self->company_id = L"6001";
  EXPECT_EQ(Queue("111111111", Waiting(L"6001", L"8", L"10:00")), 7) << "queued for a colleague: not this agent's";
  EXPECT_EQ(m_waiting->Count(), 0);
  EXPECT_EQ(Queue("111111111", Waiting(L"6001", L"5001", L"10:00")), 0);
  EXPECT_EQ(m_waiting->Count(), 1);
  // Even another company's customer queued for a colleague is left alone.
  EXPECT_EQ(Queue("222222222", Waiting(L"777", L"8", L"10:00")), 7);
}

TEST_F(QueueTest, TheWindowShakesForTheCustomersTheSettingNames) {
  struct Case {
    const char* shake;
    bool forSelf, forColleague;
  };
  const Case cases[] = {{"0", false, false}, {"1", true, true}, {"2", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shake);
    WriteConfig(std::string("[Main]\nshake_window=") + c.shake + "\n");
    UiWindow ui = OpenQueue();
    auto shakes = [&](const std::string& customer, const std::wstring& agent) {
      RECT before{};
      GetWindowRect(ui.hwnd(), &before);
      Queue(customer, Waiting(L"100200", agent, L"10:00"));
      UiDriver::Advance(30);
      RECT during{};
      GetWindowRect(ui.hwnd(), &during);
      UiDriver::Advance(2000);
      return before.left != during.left || before.top != during.top;
    };
    EXPECT_EQ(shakes("111111111", L"5001"), c.forSelf);
    EXPECT_EQ(shakes("222222222", L"8"), c.forColleague);
    m_window->CloseWindow(true);
    UiDriver::Pump();
    m_window.reset();
  }
}

TEST_F(QueueTest, WaitInfoCountsTheAgentsOwnCustomersAndGivesTheLimit) {
  WriteConfig("[Main]\nset_max_wait_user=1\nmax_wait_user=5\nmax_wait_user_tip=please wait\n");
  OpenQueue();
  Queue("111111111", Waiting(L"100200", L"5001", L"10:00"));
  Queue("222222222", Waiting(L"100200", L"8", L"10:00"));
  int count = -1, maximum = 0;
  std::wstring tip;
  m_window->OnWaitInfoRequest(count, maximum, tip);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(maximum, 5);
  EXPECT_EQ(tip, L"please wait");
  // The queueing answer carries the limit too.
  int position = 7;
  maximum = 0;
  tip.clear();
  m_window->QueueDispatchedCustomer("333333333", "", Waiting(L"100200", L"5001", L"10:01"), position, maximum, tip);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(maximum, 5);
}

TEST_F(QueueTest, AThousandCustomersAreQueuedAndLeaveAgain) {
  OpenQueue();
  for (int i = 0; i < 1000; ++i) {
    const std::string customer = std::to_string(100000000 + i);
    wchar_t time[32];
    std::swprintf(time, 32, L"2026-12-27 10:%02d:%02d", i / 60 % 60, i % 60);
    ASSERT_EQ(Queue(customer, Waiting(L"100200", i % 2 ? L"8" : L"5001", time)), i / 2) << i;
  }
  EXPECT_EQ(m_waiting->Count(), 1000);
  int count = 0, maximum = 0;
  std::wstring tip;
  m_window->OnWaitInfoRequest(count, maximum, tip);
  EXPECT_EQ(count, 500);
  for (int i = 0; i < 1000; ++i) m_window->OnUserOffline(std::to_string(100000000 + i));
  EXPECT_EQ(m_waiting->Count(), 0);
}

TEST_F(QueueTest, TakingAWaitingCustomerTellsTheDispatcherAndConnects) {
  UiWindow ui = OpenQueue();
  m_window->OnOnlineStateChanged(1);
  ZTWaitUserInfo own = Waiting(L"100200", L"8", L"10:00");
  own.dispatch_support_id = L"5001";  // the agent dispatched him to his colleague himself
  own.computer_name = L"PC-1";
  own.contact_person = L"Li";
  own.problem = L"printer";
  own.custom_info = L"crm42:vip";
  own.custom_companyid = L"c7";
  own.auto_connect = 1;
  own.applyservice_by_pwd = 1;
  Queue("111111111", own, "900000001");
  ZTWaitUserInfo other = Waiting(L"100200", L"5001", L"10:01");
  other.dispatch_support_id = L"8";  // dispatched by the colleague
  Queue("222222222", other);
  Queue("333333333", Waiting(L"100200", L"5001", L"10:02"));
  auto connect = [&](const std::string& customer) {
    ZTWaitingItem* item = nullptr;
    auto* list = ui.Control(L"_waiting_list").as<DuiLib::CListUI>(L"List");
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* candidate = reinterpret_cast<ZTWaitingItem*>(list->GetItemAt(i)->GetTag());
      if (candidate->waitKey == Utf8ToWide(customer)) item = candidate;
    }
    EXPECT_NE(item, nullptr);
    return item && UiControl(item->listItem, ui.hwnd()).Child(L"wait_connect").Click();
  };
  ASSERT_TRUE(connect("111111111"));
  EXPECT_EQ(m_sent.Count("f00000008", "header:deal_bill|user_uniqueid:111111111|user_proxy_uniqueId:900000001"), 1);
  EXPECT_EQ(ui.Control(L"edit_id").Text(), L"900000001-111111111");
  EXPECT_EQ(m_owner.calls.back(), L"connect 111111111 by 900000001 auto");
  // The connect carries what the customer told while he queued.
  ASSERT_TRUE(m_owner.hadRecord);
  const ZTConnectUserInfo& record = m_owner.lastRecord;
  EXPECT_EQ(record.companyName, L"Acme");
  EXPECT_EQ(record.computerName, L"PC-1");
  EXPECT_EQ(record.contactPerson, L"Li");
  EXPECT_EQ(record.problem, L"printer");
  EXPECT_EQ(record.customInfo, L"crm42");
  EXPECT_EQ(record.customCompanyId, L"c7");
  EXPECT_TRUE(record.autoConnect);
  EXPECT_TRUE(record.applyByPassword);
  EXPECT_FALSE(record.notDispatched);
  ASSERT_TRUE(connect("222222222"));
  EXPECT_EQ(m_sent.Count("f00000008", "user_uniqueid:222222222"), 1);
  EXPECT_FALSE(m_owner.lastRecord.notDispatched);
  // Without a dispatcher nobody is told, and the connect says the customer was not dispatched.
  const size_t before = m_sent.sent.size();
  ASSERT_TRUE(connect("333333333"));
  EXPECT_EQ(m_sent.sent.size(), before);
  EXPECT_EQ(m_owner.calls.back(), L"connect 333333333");
  EXPECT_TRUE(m_owner.lastRecord.notDispatched);

  // Without the right to connect customers the agent is refused.
  m_self->m_rights.connectCustomers = false;
  m_owner.calls.clear();
  ASSERT_TRUE(connect("333333333"));
  EXPECT_TRUE(m_owner.calls.empty());
  UiWindow box = UiDriver::FindWindow(L"CZTMessageBoxDlg");
  ASSERT_TRUE(box);
  EXPECT_NE(box.Dump().find(L"没有权限"), std::wstring::npos);
}

TEST_F(QueueTest, MassMessagesAndCancelledDispatchesGoToThePeers) {
  OpenQueue();
  Queue("111111111", Waiting(L"100200", L"5001", L"10:00"));
  Queue("222222222", Waiting(L"100200", L"8", L"10:00"));
  // Signed by the agent's name, which the agent list gave him.
  m_window->OnSendMassMessage(L"稍等");
  EXPECT_EQ(m_sent.Count("111111111", "header:message|support_name:Anna|content:稍等"), 1);
  EXPECT_EQ(m_sent.Count("222222222", "header:message"), 1);
  // Cancelled for himself: the dispatcher hears it; for a colleague: the colleague.
  m_window->OnCancelDispatch(L"8", L"5001", L"111111111", L"");
  EXPECT_EQ(m_sent.Count("f00000008", "header:cacel_remote_bill|user_uniqueId:111111111"), 1);
  EXPECT_FALSE(m_peers.HasUserPeer("111111111"));
  m_window->OnCancelDispatch(L"5001", L"8", L"222222222", L"");
  EXPECT_EQ(m_sent.Count("f00000008", "user_uniqueId:222222222"), 1);
  // A colleague taking or withdrawing a dispatched customer removes his row.
  m_window->OnDealBill(L"111111111", L"");
  m_window->OnCancelRemoteBill(L"222222222", L"");
  EXPECT_EQ(m_waiting->Count(), 0);
}

TEST_F(QueueTest, AMassMessageReachesTheCustomersTheWaitingListShowsAndNobodyElse) {
  OpenQueue();
  Queue("111111111", Waiting(L"100200", L"5001", L"10:00"));
  Queue("222222222", Waiting(L"100200", L"8", L"10:01"), "900000002");
  ZTWaitUserInfo dispatched = Waiting(L"100200", L"5001", L"10:02");
  dispatched.target_unique_id = L"333333333";  // dispatched: the dispatcher talks to him
  Queue("333333333", dispatched);
  Queue("444444444", Waiting(L"999999", L"5001", L"10:03"));  // another company: refused
  Queue("555555555", Waiting(L"100200", L"5001", L"10:04"));
  Queue("666666666", Waiting(L"100200", L"5001", L"10:05"));
  m_window->OnUserOffline("555555555");
  // 666666666 stops announcing himself; the list drops him at a later sweep, his peer entry stays.
  UiDriver::Advance(101000);
  Queue("111111111", Waiting(L"100200", L"5001", L"10:00"));
  Queue("222222222", Waiting(L"100200", L"8", L"10:01"), "900000002");
  ASSERT_FALSE(m_waiting->HasWaiting(L"666666666"));
  ASSERT_TRUE(m_peers.HasUserPeer("666666666"));
  ASSERT_TRUE(m_waiting->HasWaiting(L"111111111"));
  m_sent.sent.clear();

  m_window->OnSendMassMessage(L"请稍候");
  std::vector<std::string> to;
  for (const std::string& line : m_sent.sent) {
    if (line.find("header:message|") != std::string::npos) to.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(to, (std::vector<std::string>{"111111111", "222222222"}));
  EXPECT_EQ(m_sent.Count("222222222", "header:message|support_name:Anna|content:请稍候"), 1);
  // An empty list sends nothing.
  m_window->OnUserOffline("111111111");
  m_window->OnUserOffline("222222222");
  m_sent.sent.clear();
  m_window->OnSendMassMessage(L"还在吗");
  EXPECT_TRUE(m_sent.sent.empty());
}

TEST_F(QueueTest, TheAgentIsAnnouncedToColleaguesOnce) {
  // Online twice: one broadcast; the agent list then announces him no more.
  Open();
  m_peers.AddSupportPeer("f00000008", "", false, false);
  m_window->OnOnlineStateChanged(1);
  m_window->OnOnlineStateChanged(0);
  m_window->OnOnlineStateChanged(1);
  EXPECT_EQ(m_sent.Count("f00000008", "header:support_online"), 1);
  m_window->CloseWindow(true);
  UiDriver::Pump();
  m_window.reset();

  // The agent list came first: it announced him, so going online broadcasts nothing.
  m_sent.sent.clear();
  OpenQueue();
  EXPECT_TRUE(m_window->IsPresenceAnnounced());
  m_window->OnOnlineStateChanged(1);
  EXPECT_EQ(m_sent.Count("f00000008", "header:support_online"), 0);
}

}  // namespace
}  // namespace main_test
