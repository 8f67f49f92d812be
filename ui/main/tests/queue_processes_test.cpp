// The waiting queue through real processes: the agent signs in (web API stand-in, tunnel
// service), a colleague and two customers, each a customersim of its own, speak the peer
// protocol to him, and the main window's queue and agent list follow them.
#include <algorithm>

#include <json/json.h>

#include "foundation/encoding_helpers.h"
#include "ui/main/tests/main_sign_in_fixture.h"

namespace main_test {
namespace {

std::string AgentRow(const std::string& uid, const std::string& name, const std::string& login) {
  const std::vector<std::string> fields = {uid, "", "", "1", name, "", "", login, "", "0", "0", "0", ""};
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? ":" : "") + Base64Encode(fields[i]);
  return row;
}

class QueueProcessesTest : public MainWindowSignInTest {
 protected:
  // Agent 1 ("Anna", f00000001) of the company "zanthe", with his colleague agent 2 ("Bob").
  std::string Scenario() const override {
    return AnnaSignInScenario({
        {"GetSupportList_v4_0.php",
         "APIResult;00;" + AgentRow("1", "Anna", "anna") + ";" + AgentRow("2", "Bob", "bob") + ";"},
        {"updateBusyIdleState.php", "APIResult;00;0;"},
    });
  }
  void TearDown() override {
    ts::WriteFile(AppFile("end"), "1");
    for (auto& peer : m_peers) peer->wait(10s);
    MainWindowSignInTest::TearDown();
  }
  // customersim as the account, running the script.
  ts::ChildProcess& Start(const std::string& account, const std::string& script) {
    const std::string file = AppFile("peer-" + account + ".script");
    EXPECT_TRUE(ts::WriteFile(file, script));
    m_peers.push_back(std::make_unique<ts::ChildProcess>());
    EXPECT_TRUE(m_peers.back()->start(ts::BinPath("customersim"), {"--account", account, "--script", file},
                                      {m_tunnel.environmentEntry()}, file + ".out"));
    return *m_peers.back();
  }
  std::string Output(const std::string& account) const {
    return ts::ReadFile(AppFile("peer-" + account + ".script.out"));
  }
  std::string Outputs() const { return Output("f00000002") + Output("123456789") + Output("987654321"); }
  int Exited(ts::ChildProcess& peer) {
    if (!PumpUntil([&] { return !peer.running(); })) return -1;
    return peer.wait(1s);
  }
  // The web API's queue counts, as "agent=count".
  std::vector<std::string> CountsSent() const {
    std::vector<std::string> counts;
    for (const Json::Value& request : m_webServer->Requests()) {
      if (request["path"].asString() != "/vmt2016/ztapi/updateWaitUser.php") continue;
      const std::string query = request["query"].asString();
      auto value = [&](const std::string& name) {
        const size_t at = query.find(name + "=");
        if (at == std::string::npos) return std::string("?");
        const size_t from = at + name.size() + 1;
        return query.substr(from, query.find('&', from) - from);
      };
      counts.push_back(value("SupportID") + "=" + value("WaitUserCount"));
    }
    return counts;
  }

  std::vector<std::unique_ptr<ts::ChildProcess>> m_peers;
};

TEST_F(QueueProcessesTest, MainWindowProcessesQueueTwoCustomersForTwoAgentsByTheRules) {
  WriteConfig("[Main]\nshake_window=2\nIdleTime=0\n");
  CZTUIContainer* ui = SignIn(L"anna", L"pw-anna");
  ASSERT_NE(ui, nullptr);
  auto* window = dynamic_cast<CZTMainDlg*>(ui->GetMainDialog());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return ui->IsTunnelOnline() && window->GetSupportListUI()->Count() == 2; }));
  // Which reply of the sign-in grants serving customers is not known; the test grants it.
  m_hub->GetSelf().m_rights.connectCustomers = true;
  CZTWaitingUI* queue = window->GetWaitingUI();
  const std::string end = AppFile("end"), takeA = AppFile("take-a"), elsewhereB = AppFile("elsewhere-b");

  ts::ChildProcess& colleague = Start("f00000002",
                                      "peer-send f00000001 header:support_online|state:11\n"
                                      "wait-file " + takeA + "\n"
                                      "peer-send f00000001 header:deal_bill|user_uniqueid:123456789|"
                                      "user_proxy_uniqueId:|support_id:f00000002\n");
  ts::ChildProcess& customerA = Start("123456789",
                                      "queue f00000001 1 zanthe 2026-12-27 10:00:00\n"
                                      "expect-place 0\n"
                                      "queue f00000001 1 zanthe 2026-12-27 10:00:00\n"
                                      "expect-place -1\n"
                                      "wait-file " + end + "\n");
  ts::ChildProcess& customerB = Start("987654321",
                                      "queue f00000001 2 zanthe 2026-12-27 10:01:00\n"
                                      "expect-place 0\n"
                                      "wait-file " + elsewhereB + "\n"
                                      "queue f00000001 1 elsewhere 2026-12-27 10:02:00\n"
                                      "expect-place -1\n"
                                      "wait-file " + end + "\n");
  // Both wait, the agent's own customer first; his second request only refreshed his row.
  ASSERT_TRUE(PumpUntil([&] {
    return queue->Count() == 2 && Output("123456789").find("place -1") != std::string::npos;
  })) << Outputs();
  EXPECT_EQ(queue->Count(), 2);
  UiWindow main(window->Handle());
  const std::vector<std::wstring> rows = main.Control(L"_waiting_list").Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(L"123456789"), std::wstring::npos);
  EXPECT_NE(rows[1].find(L"987654321"), std::wstring::npos);
  EXPECT_NE(rows[1].find(L"Bob"), std::wstring::npos);
  // The colleague's report reached the agent list.
  ASSERT_TRUE(PumpUntil([&] { return window->GetSupportListUI()->FindSupport(L"2")->state == 11; }));

  // Queued again for another company: refused and taken off the queue.
  ASSERT_TRUE(ts::WriteFile(elsewhereB, "1"));
  ASSERT_TRUE(PumpUntil([&] { return !queue->HasWaiting(L"987654321"); })) << Outputs();
  // The colleague takes the agent's customer.
  ASSERT_TRUE(ts::WriteFile(takeA, "1"));
  ASSERT_TRUE(PumpUntil([&] { return queue->Count() == 0; })) << Outputs();
  EXPECT_EQ(Exited(colleague), 0) << Outputs();
  ASSERT_TRUE(ts::WriteFile(end, "1"));
  EXPECT_EQ(Exited(customerA), 0) << Outputs();
  EXPECT_EQ(Exited(customerB), 0) << Outputs();
  // The server heard each new waiting customer's count; the colleague's customer's leaving is
  // his to count.
  // The requests leave on the web client's worker: each is waited for, not assumed sent.
  ASSERT_TRUE(PumpUntil([&] { return CountsSent().size() >= 2; })) << Outputs();
  std::vector<std::string> counts = CountsSent();
  std::sort(counts.begin(), counts.end());  // the two customers queue at the same time
  EXPECT_EQ(counts, (std::vector<std::string>{"1=1", "2=1"}));
}

}  // namespace
}  // namespace main_test
