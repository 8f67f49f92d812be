// Dispatch between two agents through real processes: the tunnel service, webapisvc keeping the
// visit tasks, and the colleague as a process of its own (customersim speaking the peer
// protocol). A remote order filled in the dispatch window reaches the colleague as the peer
// message that queues the customer for him; a remote order and a visit task dispatched to the
// signed-in agent by a colleague reach his waiting list and his order list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include "foundation/encoding_helpers.h"
#include "ui/main/tests/main_sign_in_fixture.h"

namespace main_test {
namespace {

std::string AgentRow(const std::string& uid, const std::string& name, const std::string& login, bool visit,
                     bool remote) {
  const std::vector<std::string> fields = {uid, "", "", "1", name, "", "", login, "", "0", visit ? "1" : "0",
                                           remote ? "1" : "0", ""};
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? ":" : "") + Base64Encode(fields[i]);
  return row;
}

// The scenario in which the agent given signs in: Anna (f00000001) or Bob (f00000002) of the
// vendor "zanthe", both in the agent list, with the visit tasks kept by the server.
std::string TwoAgentsScenario(const std::string& login) {
  const bool anna = login == "anna";
  std::string settings = "APIResult;00;";
  for (int i = 0; i < 21; ++i) settings += (i == 0 ? "0" : "1") + std::string(";");
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"login_v3_7_2.php", anna ? "APIResult;00;zanthe;anna;1;QWNtZQ==;MTI=;QW5uYQ==;;;5;1;0;;;2;1;0;"
                                : "APIResult;00;zanthe;bob;2;QWNtZQ==;MTI=;Qm9i;;;5;1;0;;;2;1;0;"},
      {"getSupportSetting_v5_1.php", settings},
      {"GetTechServiceInfo_v3_3.php", "APIResult;00;s1,QQ==,3;"},
      {"GetSupportList_v4_0.php", "APIResult;00;" + AgentRow("1", "Anna", "anna", true, true) + ";" +
                                      AgentRow("2", "Bob", "bob", false, true) + ";"},
      {"updateBusyIdleState.php", "APIResult;00;0;"},
  };
  Json::Value scenario = ApiScenario(routes);
  scenario["tasks"]["agents"]["anna"]["id"] = "1";
  scenario["tasks"]["agents"]["anna"]["name"] = "Anna";
  scenario["tasks"]["agents"]["bob"]["id"] = "2";
  scenario["tasks"]["agents"]["bob"]["name"] = "Bob";
  return ApiScenarioText(scenario);
}

// A form post as the task page makes it; the reply's body.
std::string PostForm(int port, const std::string& path, const std::string& form) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return "";
  }
  const std::string request = "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: " +
                              "application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
                              "\r\n\r\n" + form;
  for (size_t done = 0; done < request.size();) {
    const ssize_t n = send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::string reply;
  char chunk[4096];
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<size_t>(n));
  close(fd);
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

class DispatchProcessesTest : public MainWindowSignInTest {
 protected:
  std::string Scenario() const override { return TwoAgentsScenario(m_login); }
  void SetUp() override {
    // The agent each test signs in as decides the scenario.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_login = name.find("ReachHisQueue") != std::string::npos ? "bob" : "anna";
    MainWindowSignInTest::SetUp();
  }
  void TearDown() override {
    if (m_peer) m_peer->wait(10s);
    MainWindowSignInTest::TearDown();
  }
  // The other agent: customersim as the account, running the script.
  ts::ChildProcess& StartPeer(const std::string& account, const std::string& script) {
    const std::string file = AppFile("peer-" + account + ".script");
    EXPECT_TRUE(ts::WriteFile(file, script));
    m_peerOutput = file + ".out";
    m_peer = std::make_unique<ts::ChildProcess>();
    EXPECT_TRUE(m_peer->start(ts::BinPath("customersim"), {"--account", account, "--script", file},
                              {m_tunnel.environmentEntry()}, m_peerOutput));
    return *m_peer;
  }
  int Exited(ts::ChildProcess& peer) {
    if (!PumpUntil([&] { return !peer.running(); })) return -1;
    return peer.wait(1s);
  }
  CZTMainDlg* SignedIn(const std::wstring& login, const std::wstring& password) {
    CZTUIContainer* ui = SignIn(login, password);
    if (!ui) return nullptr;
    auto* window = dynamic_cast<CZTMainDlg*>(ui->GetMainDialog());
    if (!window || !PumpUntil([&] { return ui->IsTunnelOnline() && window->GetSupportListUI()->Count() == 2; })) {
      return nullptr;
    }
    return window;
  }

  std::string m_login;
  std::unique_ptr<ts::ChildProcess> m_peer;
  std::string m_peerOutput;
};

TEST_F(DispatchProcessesTest, MainWindowProcessesDispatchARemoteOrderToTheColleagueOverThePeerProtocol) {
  CZTMainDlg* window = SignedIn(L"anna", L"pw-anna");
  ASSERT_NE(window, nullptr);
  m_hub->GetSelf().m_rights.connectCustomers = true;
  // Bob, online, waits for the order that queues the customer for him.
  ts::ChildProcess& bob = StartPeer("f00000002",
                                    "peer-send f00000001 header:support_online|state:11\n"
                                    "peer-expect wait_service target_unique_id=f12345678 support_id=2 "
                                    "computer_name=PC-7\n");
  ASSERT_TRUE(PumpUntil([&] { return window->GetSupportListUI()->FindSupport(L"2")->state == 11; }))
      << ts::ReadFile(m_peerOutput);
  // The agent list's dispatch button of Bob's row; Bob has only the remote right: the form.
  window->DispatchToAgent(window->GetSupportListUI()->FindSupport(L"2"));
  UiWindow dispatch = UiDriver::FindWindow(L"CZTDispatchDlg");
  ASSERT_TRUE(dispatch.Exists());
  ASSERT_TRUE(dispatch.Control(L"remote_edit_ID").Type(L"f12345678"));
  ASSERT_TRUE(dispatch.Control(L"remote_edit_computer").Type(L"PC-7"));
  ASSERT_TRUE(dispatch.Control(L"btn_ok").Click());
  UiDriver::Pump();
  EXPECT_EQ(window->GetDispatchDlg(), nullptr) << "the window closes with the order";
  EXPECT_EQ(Exited(bob), 0) << ts::ReadFile(m_peerOutput);
  // The customer waits in the sender's queue too, for Bob.
  EXPECT_TRUE(window->IsCustomerWaiting(L"f12345678"));
}

TEST_F(DispatchProcessesTest, MainWindowProcessesTheColleaguesOrderAndTaskReachHisQueueAndOrderList) {
  // Anna's task page saved a visit task for Bob before he signed in.
  ASSERT_EQ(PostForm(m_webServer->port(), "/vmt2016/ztapi/embed/saveOrderServe.php",
                     "companyName=Acme&problemType=%E4%B8%8A%E9%97%A8&visitDateTime=2026-12-28+09%3A00"
                     "&taskState=%E5%BE%85%E6%8E%A5%E6%94%B6&servicerID=2&UserName=anna&PassPhrase=x"),
            "APIResult;00;7001;");
  CZTMainDlg* window = SignedIn(L"bob", L"pw-bob");
  ASSERT_NE(window, nullptr);
  m_hub->GetSelf().m_rights.connectCustomers = true;
  // Bob refreshes his list of orders to deal with: the task is in it.
  UiWindow main(window->Handle());
  // (Which reply grants the visit right that enables "opt_visit" is not known: the page is
  // shown as that option shows it.)
  window->ShowPage(CZTMainDlg::kPageVisit);
  UiDriver::Pump();
  ASSERT_TRUE(main.Control(L"bill_refresh_waitdeal").Click());
  CZTBillListUI* bills = window->GetBillListUI();
  ASSERT_NE(bills, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return bills->GetWaitDealOrders().size() == 1; }));
  EXPECT_EQ(bills->GetWaitDealOrders()[0]->orderId, L"7001");
  EXPECT_EQ(bills->GetWaitDealOrders()[0]->companyName, L"Acme");
  EXPECT_EQ(bills->GetWaitDealOrders()[0]->taskStatus, L"待接收");
  // Anna's remote order for him arrives as the peer message and queues the customer.
  ts::ChildProcess& anna = StartPeer("f00000001",
                                     "peer-send f00000002 header:wait_service|target_unique_id:f12345678|"
                                     "company_id:zanthe|support_id:2|support_name:Bob|dispatch_support_id:1|"
                                     "queue_time:2026-12-28 09:00:00|computer_name:PC-7\n");
  ASSERT_TRUE(PumpUntil([&] { return window->IsCustomerWaiting(L"f12345678"); })) << ts::ReadFile(m_peerOutput);
  EXPECT_EQ(Exited(anna), 0) << ts::ReadFile(m_peerOutput);
}

}  // namespace
}  // namespace main_test
