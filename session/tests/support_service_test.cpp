// The service part of a support session through the hub, against the customer's program in a
// child process: the remote view asked for by the customer's user and run by the hosted viewer
// over the hub's remote-view stream, relayed by the customer to TigerVNC's Xvnc; services,
// charges and deposits with the customer's answers; the end of the service from either side.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chatxfer/CZTTransferContainerFactory.h"
#include "session/CZTViewerHost.h"
#include "testing/WebApiServer.h"
#include "webapi/CZTInteractToWeb.h"
#include "testing/hubkit/hub_fixture.h"
#include "testing/xdisplay/x_display.h"

namespace session_test {
namespace {

bool Has(const std::vector<std::wstring>& list, const std::wstring& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

class ServiceTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    if (HasFatalFailure()) return;
    m_viewers.SetHub(m_hub.get());
    m_hub->SetViewerHost(&m_viewers);
  }
  void TearDown() override {
    HubTest::TearDown();
    m_viewers.SetHub(nullptr);
  }
  // An outgoing session whose customer accepts the chat and then runs the script.
  CZTSupportUnit* OpenSession(const std::string& script) {
    StartCustomer("answer-chat accept\n" + script);
    if (!Pump([&] { return CustomerOutput().find("logged in") != std::string::npos; })) return nullptr;
    auto* unit = static_cast<CZTSupportUnit*>(m_hub->ConnectToParty(kCustomer));
    if (!Pump([&] { return m_windows.journal.created == 1; })) return nullptr;
    return unit;
  }
  // An incoming customer from the queue: it opens the chat stream and runs the script once the
  // agent accepted.
  CZTSupportUnit* AcceptIncoming(const std::string& answers, const std::string& script) {
    StartCustomer(answers + "open " + std::string(kAgent) + " 7\nwait accept_chat\n" + script);
    if (!Pump([&] { return m_windows.journal.created == 1; })) return nullptr;
    return static_cast<CZTSupportUnit*>(m_hub->FindUnit(kCustomer, 7));
  }
  bool ServiceShows(const std::wstring& entry) {
    return Pump([&] { return Has(m_windows.journal.service, entry); }, 20s);
  }
  bool BoxShows(const std::wstring& text) {
    return Pump([&] { return Has(m_windows.journal.boxes, text); }, 20s);
  }
  bool LogShows(const std::string& line) {
    return Pump([&] { return Log().find(line) != std::string::npos; }, 20s);
  }
  void ExpectSessionEnded() {
    ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << CustomerOutput() << Log();
    EXPECT_EQ(m_hub->finalMessages, 1);
  }
  ViewerInstance* TheViewer() {
    ViewerInstance* found = nullptr;
    m_viewers.GetCollector().forEach([&](ViewerInstance& instance) { found = &instance; });
    return found;
  }

  CZTViewerHost m_viewers;
};

// The agent connects to the customer, or the customer comes from the queue.
class RemoteViewTest : public ServiceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RemoteViewTest, AskedForByTheCustomerRunsTheViewerOverTheHubAndThePaymentsFollowTheAgentsFigures) {
  e2e::Xvnc xvnc;
  ASSERT_TRUE(xvnc.start()) << xvnc.log();
  e2e::XScreen x;
  ASSERT_TRUE(x.open(xvnc.display));
  x.drawPattern(3);
  const std::string answers = "answer-service accept\nanswer-pay ok 999\nanswer-deposit ok 5000\nanswer-end accept\n";
  const std::string service = "ask-remote\n"
                              "remote-bridge " + std::to_string(xvnc.port) + "\n"
                              "wait command\n"
                              "wait end_service?\n"
                              "wait-remote-closed\n"
                              "wait-closed\n";
  CZTSupportUnit* unit = GetParam() ? AcceptIncoming(answers, service) : OpenSession(answers + "accept\nwait chat?\n" + service);
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();

  // The customer's user asks; the agent agrees and the hub's viewer shows the customer's screen.
  ASSERT_TRUE(Pump([&] { return Has(m_windows.journal.boxes, L"123456789 请求远程，是否同意?"); })) << Log();
  EXPECT_EQ(m_windows.journal.questions, std::vector<int>{CZTSupportUnit::kRemoteRequestBox});
  unit->OnMessageBoxResult(CZTSupportUnit::kRemoteRequestBox, true);
  ViewerInstance* viewer = nullptr;
  const std::vector<uint32_t> screen = x.screen();
  ASSERT_TRUE(Pump([&] {
    viewer = TheViewer();
    int width = 0, height = 0;
    return viewer && viewer->getHeadlessWindow()->getScreen(&width, &height) == screen;
  })) << CustomerOutput() << Log() << (viewer ? WideToUtf8(viewer->getHeadlessWindow()->getEndText()) : "");
  EXPECT_EQ(viewer->getWindow().getPeerId(), kCustomer);
  EXPECT_GE(viewer->getWindow().getStreamIndex(), 256);
  ASSERT_TRUE(ServiceShows(L"remote shown")) << "the viewer's remote_show reached the chat window";
  EXPECT_TRUE(Has(m_windows.journal.service, L"remote started"));

  // Pointer and keys reach X.
  viewer->getCore().sendPointerEvent(1, 30, 40);
  viewer->getCore().sendPointerEvent(0, 30, 40);
  viewer->getCore().sendKeyEvent(true, 'q');
  viewer->getCore().sendKeyEvent(false, 'q');
  auto seen = [&](int type, unsigned long keysym, unsigned button) {
    for (const e2e::InputEvent& e : x.inputEvents()) {
      if (e.type == type && (keysym == 0 || e.keysym == keysym) && (button == 0 || (e.button == button && e.x == 30 && e.y == 40)))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(Pump([&] { return seen(e2e::kButtonRelease, 0, 1) && seen(e2e::kKeyRelease, 'q', 0); }, 20s));

  // A later drawing follows.
  x.fill(40, 30, 90, 70, 0x336699);
  const std::vector<uint32_t> drawn = x.screen();
  EXPECT_TRUE(Pump([&] {
    int width = 0, height = 0;
    return viewer->getHeadlessWindow()->getScreen(&width, &height) == drawn;
  }));

  // A paid service: the customer pays, but the remote view is open already; the agent is told.
  ZTServiceChargeInfo paid;
  paid.id = L"7";
  paid.name = L"Remote repair";
  paid.priceText = L"10";
  paid.price = 10;
  unit->RequestService(paid);
  ASSERT_TRUE(ServiceShows(L"remain 90")) << Log();
  EXPECT_TRUE(Has(m_windows.journal.service, L"started"));
  EXPECT_TRUE(BoxShows(L"服务费已收取，但远程连接未能建立，请稍后重新发起远程"));

  // A charge and a deposit: the customer names other figures; the agent's are the ones used.
  unit->AskPay({L"Extra hour", L"5", L"85"});
  EXPECT_TRUE(LogShows("reply_pay_ok names the price \"999\", the charge asked for 5: 5 is deducted")) << Log();
  unit->SendPayDeposit(L"10", L"2", L"20");
  ASSERT_TRUE(ServiceShows(L"charge 20")) << Log();
  EXPECT_FALSE(Has(m_windows.journal.service, L"charge 5000"));
  EXPECT_TRUE(LogShows("pay_deposit_ok names the sum \"5000\", the deposit asked for 20: 20 is added"));
  EXPECT_TRUE(BoxShows(L"客户充值成功，您可以继续扣费"));

  // The viewer's commands for its session go to the customer.
  m_viewers.sendViewerCommand(kCustomer, viewer->getWindow().getStreamIndex(), L"taskmanager", L"");
  EXPECT_TRUE(LogShows("==> header:command name:taskmanager")) << Log();
  EXPECT_EQ(Log().find("name:taskmanager param"), std::string::npos) << "no param without data";

  // The agent ends the service; the customer agrees: the remote view and the session end.
  unit->SendEndService();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  EXPECT_TRUE(Has(m_windows.journal.boxes, L"123456789 同意结束远程服务"));
  EXPECT_NE(Log().find("close VNC socket : Stop by msg - accept_end_service"), std::string::npos);
  EXPECT_TRUE(Pump([&] { return m_viewers.allViewersClosed(); })) << "the viewer is collected";
  EXPECT_NE(CustomerOutput().find("relayed "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, RemoteViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "IncomingFromTheQueue" : "Outgoing");
                         });

// Every other answer of the customer's program to the agent's requests during the service: the
// agent sees it, the session goes on, and it ends cleanly when the customer leaves.
struct Answer {
  const char* name;
  const char* script;  // the customer's way of answering
  void (*ask)(CZTSupportUnit&);
  const wchar_t* box;      // the notice the agent sees, or null
  const wchar_t* service;  // what the chat window was told, or null
  const char* request;     // what the customer's program was sent
};

void AskFree(CZTSupportUnit& unit) {
  ZTServiceChargeInfo item;
  item.id = L"3";
  item.name = L"Free look";
  unit.RequestService(item);
}
void AskPaid(CZTSupportUnit& unit) {
  ZTServiceChargeInfo item;
  item.id = L"4";
  item.name = L"Repair";
  item.priceText = L"0";
  item.count = 1;  // a counted service is paid even without a price
  unit.RequestService(item);
}
void AskCharge(CZTSupportUnit& unit) { unit.AskPay({L"Extra", L"5", L"0"}); }
void AskDeposit(CZTSupportUnit& unit) { unit.SendPayDeposit(L"10", L"1", L"10"); }
void AskEnd(CZTSupportUnit& unit) { unit.SendEndService(); }
void AgentDeclinesRemote(CZTSupportUnit& unit) { unit.OnMessageBoxResult(CZTSupportUnit::kRemoteRequestBox, false); }

class AnswerTest : public ServiceTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(AnswerTest, IsShownAndTheSessionGoesOn) {
  CZTSupportUnit* unit =
      OpenSession(std::string(GetParam().script) + "accept\nwait chat?\nsay ready for it\nwait-file " +
                  NativePath("go") + "\nsay still here\ndisconnect\n");
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput();
  GetParam().ask(*unit);
  if (GetParam().box) {
    EXPECT_TRUE(BoxShows(GetParam().box)) << Log();
  }
  if (GetParam().service) {
    EXPECT_TRUE(ServiceShows(GetParam().service)) << Log();
  }
  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  ASSERT_TRUE(Pump([&] { return m_windows.journal.shown.size() == 2; })) << CustomerOutput() << Log();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  EXPECT_NE(CustomerOutput().find(std::string("<== ") + GetParam().request), std::string::npos) << CustomerOutput();
  EXPECT_EQ(Log().find("open a viewer on"), std::string::npos) << "no remote view was opened";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(
        Answer{"FreeServiceRefused", "answer-service refuse\n", AskFree, L"123456789 拒绝了您的 Free look 远程服务请求",
               L"closed", "free_service?"},
        Answer{"PaymentFailed", "answer-service fail\n", AskPaid,
               L"123456789 支付 Repair 失败，请重发支付请求或进行免费服务", nullptr, "pay_service?"},
        Answer{"ChargeRefused", "answer-pay refuse\n", AskCharge, L"客户拒绝了本次付费请求", nullptr, "ask_pay?"},
        Answer{"DepositFailed", "answer-deposit fail\n", AskDeposit, L"客户充值失败，请重新发送支付请求", nullptr, "pay_deposit?"},
        Answer{"EndRefused", "answer-end refuse\n", AskEnd, L"123456789 不同意结束远程服务", L"end refused", "end_service?"},
        Answer{"RemoteDeclinedByTheAgent", "", AgentDeclinesRemote, nullptr, nullptr, "refuse_remote"}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

// The remote notice of a free service: while the agent has put it away an acceptance only
// updates the chat window; while it shows, the remote view opens and the notice follows it until
// the viewer shows the remote picture.
TEST_F(ServiceTest, TheRemoteNoticeFollowsAFreeServiceUntilThePictureShows) {
  RecordingDialogs dialogs;
  m_hub->SetSupportDialogs(&dialogs);
  CZTSupportUnit* unit =
      OpenSession("answer-service accept\naccept\nwait chat?\nwait-file " + NativePath("go") + "\ndisconnect\n");
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();
  RecordingRemoteNotice* notice = dialogs.LastNotice();
  ASSERT_NE(notice, nullptr);
  ZTServiceChargeInfo free;
  free.id = L"3";
  free.name = L"Free look";

  unit->RequestService(free);
  EXPECT_EQ(notice->shown, std::vector<std::wstring>{L"正在等待用户接受，请稍候..."});
  notice->visible = false;  // the agent put it away before the customer answered
  ASSERT_TRUE(ServiceShows(L"notice closed")) << Log();
  EXPECT_FALSE(Has(m_windows.journal.service, L"started"));

  unit->RequestService(free);
  ASSERT_TRUE(ServiceShows(L"remote started")) << Log();
  EXPECT_TRUE(Has(m_windows.journal.service, L"started"));
  EXPECT_TRUE(Has(m_windows.journal.service, L"head remote"));
  EXPECT_EQ(notice->shown, (std::vector<std::wstring>{L"正在等待用户接受，请稍候...", L"正在等待用户接受，请稍候...",
                                                      L"正在建立连接，请稍后...", L"连接已建立，正初始化会话，请稍候..."}));
  const int hidden = notice->hidden;
  m_hub->SendViewerCommand(kCustomer, unit->GetChatIndex(), L"remote_show", L"");
  EXPECT_EQ(notice->hidden, hidden + 1);
  EXPECT_TRUE(Has(m_windows.journal.service, L"remote shown"));

  unit->StopRemote();
  ASSERT_TRUE(ServiceShows(L"remote ended")) << Log();
  EXPECT_EQ(notice->hidden, hidden + 2);
  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  EXPECT_TRUE(notice->closed);
}

// What reaches the web: the charge with the agent's price whatever the customer names, the
// customer's record once after the client-info timer, and, when
// the session carried a ticket, the ticket's end reply with the session's lines after the unit
// went.
TEST_F(ServiceTest, TheWebGetsTheAgentsPriceAndTheTicketsEndReply) {
  ts::WebApiServer web(std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/web");
  ASSERT_TRUE(web.Start());
  m_hub->GetVendorWebClient()->SetServer(Utf8ToWide(web.host()));
  ASSERT_TRUE(m_hub->GetVendorWebClient()->Start());
  // A customer from the queue: its session's lines are all lines with it (its chat has no start).
  CZTSupportUnit* unit = AcceptIncoming("answer-pay ok 999\n", "say the printer works again\nwait-closed\n");
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();
  unit->SetTicketId(L"T42");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput();
  unit->AskPay({L"Extra hour", L"5", L"0"});
  auto request = [&](const std::string& path) {
    for (const Json::Value& r : web.Requests())
      if (r["path"].asString() == "/vmt2016/ztapi/" + path) return r;
    return Json::Value();
  };
  ASSERT_TRUE(Pump([&] { return !request("DeductFee_v3_6.php").isNull(); })) << Log();
  EXPECT_NE(request("DeductFee_v3_6.php")["query"].asString().find("Price=5"), std::string::npos)
      << request("DeductFee_v3_6.php")["query"].asString();
  EXPECT_EQ(request("DeductFee_v3_6.php")["query"].asString().find("999"), std::string::npos);

  // The customer's record is fetched once, 2500 ms after the service session was made.
  unit->StartClientInfoTimer();
  m_clock.Advance(CZTSupportUnit::kClientInfoTimerMs);
  ASSERT_TRUE(Pump([&] { return !request("GetClientInfo_v4_0.php").isNull(); })) << Log();
  m_clock.Advance(CZTSupportUnit::kClientInfoTimerMs);
  EXPECT_FALSE(m_clock.Runs(unit->GetWindowHandle(), CZTSupportUnit::kClientInfoTimerId));

  unit->TryDelete(false);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  ASSERT_TRUE(Pump([&] { return !request("apiTicketReplyOnEnd.php").isNull(); })) << Log();
  int clientInfoRequests = 0;
  for (const Json::Value& r : web.Requests()) clientInfoRequests += r["path"].asString() == "/vmt2016/ztapi/GetClientInfo_v4_0.php";
  EXPECT_EQ(clientInfoRequests, 1);
  const Json::Value reply = request("apiTicketReplyOnEnd.php");
  EXPECT_NE(reply["query"].asString().find("ticketID=T42"), std::string::npos) << reply["query"].asString();
  EXPECT_NE(reply["body"].asString().find("the printer works again"), std::string::npos) << reply["body"].asString();
}

// The viewer's "transfer_file": paths each end with a line feed; what follows the last one is no
// whole path and is not offered.
TEST_F(ServiceTest, TheViewersFileCommandOffersEveryWholePath) {
  CZTTransferContainerFactory transfers;
  m_hub->SetTransferFactory(&transfers);
  ASSERT_TRUE(ts::WriteFile(NativePath("a.txt"), "first file"));
  ASSERT_TRUE(ts::WriteFile(NativePath("b.txt"), "second file"));
  CZTSupportUnit* unit = AcceptIncoming("receive-files C:\\app\\custin\\\n",
                                        "expect-transfer 9\nwait-file " + NativePath("go") + "\ndisconnect\nwait-closed\n");
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();
  m_hub->SendViewerCommand(kCustomer, unit->GetChatIndex(), L"transfer_file", L"C:\\app\\a.txt\nC:\\app\\b.txt");
  ASSERT_TRUE(Pump([&] { return ts::ReadFile(NativePath("custin/a.txt")) == "first file"; })) << CustomerOutput() << Log();
  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  EXPECT_EQ(CustomerOutput().find("b.txt"), std::string::npos) << CustomerOutput();
}

// The customer ends the service, with or without a remote view: the agent is told and the unit
// goes, once.
TEST_F(ServiceTest, TheCustomerEndsTheServiceWithoutARemoteView) {
  CZTSupportUnit* unit = OpenSession("accept\nwait chat?\nsay bye\nend-service\nwait-closed\n");
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  EXPECT_TRUE(Has(m_windows.journal.boxes, L"123456789 结束了远程服务"));
}

// Answers to requests the agent never made, and requests out of their phase: a log line, no
// remote view, no money, and the session goes on.
struct Unasked {
  const char* name;
  const char* message;
  const char* logLine;
};

class UnaskedTest : public ServiceTest, public ::testing::WithParamInterface<Unasked> {};

TEST_P(UnaskedTest, IsLoggedAndIgnored) {
  CZTSupportUnit* unit = OpenSession(std::string("accept\nwait chat?\nsend-raw ") + GetParam().message +
                                     "\nsay still here\ndisconnect\n");
  ASSERT_NE(unit, nullptr) << CustomerOutput() << Log();
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"still here");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded();
  EXPECT_NE(Log().find(GetParam().logLine), std::string::npos) << Log();
  EXPECT_EQ(Log().find("open a viewer on"), std::string::npos) << "no remote view";
  EXPECT_TRUE(m_windows.journal.boxes.empty());
  EXPECT_TRUE(m_windows.journal.service.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, UnaskedTest,
    ::testing::Values(
        Unasked{"FreeServiceAccepted", "header:accept_free_service|id:1",
                "accept_free_service answers nothing the agent asked: ignored"},
        Unasked{"PaidServicePaid", "header:pay_service_ok|id:1|online_pay:0|remain_service_charge:1000000",
                "pay_service_ok answers nothing the agent asked: ignored"},
        Unasked{"ChargePaid", "header:reply_pay_ok|price:100", "reply_pay_ok answers nothing the agent asked: ignored"},
        Unasked{"DepositPaid", "header:pay_deposit_ok|sum_deposit:100",
                "pay_deposit_ok answers nothing the agent asked: ignored"},
        Unasked{"EndAccepted", "header:accept_end_service", "accept_end_service answers nothing the agent asked: ignored"},
        Unasked{"EndRefused", "header:refuse_end_service", "refuse_end_service answers nothing the agent asked: ignored"}),
    [](const ::testing::TestParamInfo<Unasked>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace session_test
