// A customer session handed over from one agent to a colleague: this test process is agent A
// with the customer's program in one child process and the colleague, agent B, in another (this
// test program in child mode "agent", a hub of its own with recording windows). The customer's
// program answers the colleague's switch request as the case says.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "session/tests/support_fixture.h"

namespace session_test {

constexpr const char* kColleague = "f00000002";

// Agent B: args account, its answer to a hand-over request (agree, refuse or silent), and the
// file whose existence ends it. Every call of its windows and hub is printed as "agent: ...".
TEST_CHILD_MODE(agent) {
  if (args.size() != 3) return 2;
  const std::string app = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/app";
  if (!ts::InstallPrograms(app, {"natlink.so", "Pellium.so"}) || chdir(app.c_str()) != 0) return 3;
  SetModuleFolderForTest(L"C:\\app\\");
  if (!CZTExtension::GetInstance().IsLoaded() && !CZTExtension::GetInstance().Load()) return 4;
  CZTConfig::GetInstance().SetUniqueId(Utf8ToWide(args[0]));
  VirtualClock clock;
  Journal journal;
  journal.echo = true;
  Mailbox mailbox;
  WindowAnswers answers;
  answers.continueService = args[1] == "agree" ? 1 : args[1] == "refuse" ? 0 : -1;
  CZTContainerWithUI* hubRef = nullptr;
  RecordingSupportHub support(journal, hubRef);
  RecordingSupportDialogs dialogs(journal, mailbox);
  RecordingSupportWindows windows(journal, mailbox, clock, answers);
  SupportHub hub(&clock, support, dialogs, journal);
  hubRef = &hub;
  hub.SetSessionWindows(&windows);
  if (!hub.Start(GetModuleHandleW(nullptr))) return 5;
  auto pump = [&](const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    return ts::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return cond();
        },
        timeout, 1ms);
  };
  if (!pump([&] { return hub.GetTunnelState() == 1; }, 20s)) return 6;
  journal.Add("ready");
  const bool stopped = pump([&] { return std::filesystem::exists(args[2]); }, 90s);
  hub.Shutdown();
  return stopped ? 0 : 7;
}

namespace {

struct HandOverCase {
  const char* name;
  const char* colleague;   // agent B's answer to the request
  const char* customer;    // the customer's answer to B's switch request
  bool handedOver;
  const char* doneAtA;     // a line of A's journal once the attempt is over for A, or empty
  const char* doneAtB;     // else a line of B's output
};

class HandOverTest : public SupportSessionTest, public ::testing::WithParamInterface<HandOverCase> {
 protected:
  void TearDown() override {
    ts::WriteFile(m_stop, "stop");
    ts::WriteFile(m_stopColleague, "stop");
    if (m_colleague.running()) m_colleague.wait(20s);
    SupportSessionTest::TearDown();
  }
  // Agent B in its own drive root, signed in to the same tunnel.
  void StartColleague(const char* answer) {
    const std::string root = m_app + "/../agentB";
    for (const char* sub : {"", "/.runtime", "/.state"}) std::filesystem::create_directories(root + sub);
    m_colleagueOutput = m_app + "/agentB.out";
    ASSERT_TRUE(m_colleague.startChild("agent", {kColleague, answer, m_stopColleague},
                                       {"AGENTDESK_DRIVE_ROOT=" + root, "AGENTDESK_RUNTIME_DIR=" + root + "/.runtime",
                                        "AGENTDESK_STATE_DIR=" + root + "/.state", m_tunnel.environmentEntry()},
                                       m_colleagueOutput));
    ASSERT_TRUE(WaitColleague("agent: ready")) << ColleagueOutput();
  }
  std::string ColleagueOutput() const { return ts::ReadFile(m_colleagueOutput); }
  bool WaitColleague(const std::string& line) {
    return Pump([&] { return ColleagueOutput().find(line) != std::string::npos || !m_colleague.running(); }) &&
           ColleagueOutput().find(line) != std::string::npos;
  }
  // The customer unit of agent A, opened and chatting.
  CZTSupportUnit* ConnectCustomer() {
    auto* unit = static_cast<CZTSupportUnit*>(m_hub->ConnectToParty(kCustomer));
    EXPECT_TRUE(PumpFor("[123456789] chat hello A")) << m_journal.Text() << CustomerOutput() << Log();
    return unit;
  }

  ts::ChildProcess m_colleague;
  std::string m_colleagueOutput;
  // The customer ends first, so that its goodbye reaches an agent that still runs.
  std::string m_stop = NativePathOf("stop");
  std::string m_stopColleague = NativePathOf("stop-colleague");
  std::string m_go = NativePathOf("go");

 private:
  static std::string NativePathOf(const std::string& name) {
    return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/app/" + name;
  }
};

TEST_P(HandOverTest, TheSessionGoesToTheColleagueOnlyWhenBothAgree) {
  const HandOverCase& c = GetParam();
  StartColleague(c.colleague);
  StartCustomer("answer-chat accept\n"
                "switch-answer " + std::string(c.customer) + "\n"
                "accept\n"
                "wait chat?\n"
                "say hello A\n"
                "wait-file " + m_go + "\n"
                "say after the hand-over\n"
                "wait-file " + m_stop + "\n"
                "disconnect\n");
  CZTSupportUnit* unit = ConnectCustomer();
  ASSERT_NE(unit, nullptr);
  unit->SwitchToColleague(Utf8ToWide(kColleague));
  ASSERT_TRUE(PumpFor("hub select f00000002 for 123456789")) << m_journal.Text();

  if (*c.doneAtA) {
    ASSERT_TRUE(PumpFor(c.doneAtA)) << m_journal.Text() << ColleagueOutput() << CustomerOutput() << Log();
  } else {
    ASSERT_TRUE(WaitColleague(c.doneAtB)) << m_journal.Text() << ColleagueOutput() << CustomerOutput();
  }
  ASSERT_TRUE(ts::WriteFile(m_go, "go"));

  if (c.handedOver) {
    // The customer chats with B now; A's window closes after its 5 s and A's unit ends, once.
    ASSERT_TRUE(WaitColleague("agent: [123456789] chat after the hand-over")) << ColleagueOutput() << CustomerOutput();
    const std::string b = ColleagueOutput();
    EXPECT_NE(b.find("agent: hub continue request f00000001 123456789"), std::string::npos) << b;
    EXPECT_NE(b.find("agent: hub switch wait"), std::string::npos) << b;
    EXPECT_NE(b.find("agent: hub switch succeeded"), std::string::npos) << b;
    EXPECT_NE(b.find("agent: [123456789] status 开始转接服务"), std::string::npos) << b;
    EXPECT_NE(b.find("agent: hub switch ok to f00000001"), std::string::npos) << b;
    EXPECT_EQ(m_journal.Count("[123456789] chat after the hand-over"), 0) << "the line went to A";
    EXPECT_TRUE(m_journal.Has("[123456789] switch disabled"));
    EXPECT_TRUE(m_journal.Has("[f00000002] continue reply 1 f00000002"));
    m_clock.Advance(5000);
    // The unit waits for its after-service window, which the agent closes.
    ASSERT_TRUE(PumpFor("after-service made")) << m_journal.Text();
    EXPECT_FALSE(m_journal.Has("hub final 123456789"));
    m_dialogs.saveUserInfo.back()->Close();
    ASSERT_TRUE(PumpFor("hub final 123456789")) << m_journal.Text();
    EXPECT_EQ(m_journal.Count("hub final 123456789"), 1);
    EXPECT_EQ(m_journal.Count("hub end 123456789"), 1);
  } else {
    // The session stays with A: the customer's next line reaches A, nothing closes it.
    ASSERT_TRUE(PumpFor("[123456789] chat after the hand-over")) << m_journal.Text() << CustomerOutput();
    m_clock.Advance(5000);
    EXPECT_FALSE(m_journal.Has("[123456789] close timer"));
    EXPECT_EQ(m_journal.Count("hub final 123456789"), 0);
    EXPECT_NE(m_hub->FindUnit(kCustomer, unit->GetChatIndex()), nullptr);
    EXPECT_EQ(ColleagueOutput().find("chat after the hand-over"), std::string::npos);
  }
  ASSERT_TRUE(ts::WriteFile(m_stop, "stop"));
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ASSERT_TRUE(ts::WriteFile(m_stopColleague, "stop"));
  EXPECT_EQ(m_colleague.wait(20s), 0) << ColleagueOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HandOverTest,
    ::testing::Values(
        HandOverCase{"Accepted", "agree", "accept", true, "[123456789] close timer", ""},
        HandOverCase{"RefusedByTheCustomer", "agree", "refuse", false, "[123456789] status  不同意转接服务", ""},
        HandOverCase{"NoSessionAtTheCustomer", "agree", "no-unit", false, "", "agent: hub final 123456789"},
        HandOverCase{"RefusedByTheColleague", "refuse", "accept", false, "[f00000002] continue reply 0", ""},
        HandOverCase{"TheColleagueNeverAnswers", "silent", "accept", false, "", "agent: [f00000001] ask continue"}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// A web visitor's chat handed to the colleague: the stored lines go over in their order, one each
// pace interval of the virtual clock, status lines left out, then the end mark.
class WebChatHistoryTest : public HandOverTest {};

TEST_F(WebChatHistoryTest, TheStoredLinesArriveAtTheColleagueInOrderPacedByTheClock) {
  StartColleague("agree");
  CZTChatRecord* records = m_hub->GetChatRecord();
  ASSERT_NE(records, nullptr);
  ZTChatImage first, second;
  first.m_fileName = L"a.png";
  first.m_position = 2;
  second.m_fileName = L"b.png";
  second.m_position = 5;
  const std::wstring self = Utf8ToWide(kAgent);
  ASSERT_TRUE(records->AddRecord(self, L"u900000001", 1, 46000.1, L"hi visitor", L"", {first, second}, L"", L""));
  ASSERT_TRUE(records->AddRecord(self, L"u900000001", 2, 46000.2, L"question", L"c:0xff s:12 n:Arial", {}, L"", L""));
  ASSERT_TRUE(records->AddRecordWithLinks(self, L"u900000001", 3, 46000.3, L"a status line", {}, L""));
  ASSERT_TRUE(records->AddRecord(self, L"u900000002", 1, 46000.35, L"another visitor", L"", {}, L"", L""));
  ASSERT_TRUE(records->AddRecord(self, L"u900000001", 1, 46000.4, L"bye", L"", {}, L"", L""));

  ZTOperateInfo record;
  record.operate_type = 3;
  record.user_unique_id = L"u900000001";
  record.user_title = L"Visitor";
  record.source_support_unique_id = self;
  uint16_t index = 0;
  ASSERT_TRUE(m_hubRef->ConnectTo(Utf8ToWide(kColleague), L"", &record, &index, nullptr, false));
  ASSERT_TRUE(PumpFor("[f00000002] continue reply 1 f00000002")) << m_journal.Text() << ColleagueOutput() << Log();
  CZTSupportUnit* toColleague = m_supportHub->units.back();
  // The first line went at once; the other two and the end mark wait for the clock.
  ASSERT_EQ(toColleague->PendingWebChatLines(), 3u);
  for (size_t left = 3; left > 0; --left) {
    m_clock.Advance(CZTSupportUnit::kWebChatPaceMs);
    ASSERT_TRUE(Pump([&] { return toColleague->PendingWebChatLines() == left - 1; })) << left;
  }
  ASSERT_TRUE(WaitColleague("agent: hub webchat type:0")) << ColleagueOutput();
  const std::string b = ColleagueOutput();
  const std::vector<std::string> expected = {
      "agent: hub visitor u900000001 Visitor",
      "agent: hub webchat type:1 text:hi visitor images:a.png,b.png id:u900000001",
      "agent: hub webchat type:2 text:question images:, id:u900000001",
      "agent: hub webchat type:1 text:bye images:, id:u900000001",
      "agent: hub webchat type:0 text: images:, id:u900000001",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = b.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << b;
    at = found + line.size();
  }
  EXPECT_EQ(b.find("a status line"), std::string::npos);
  EXPECT_EQ(b.find("another visitor"), std::string::npos);
}

TEST_F(WebChatHistoryTest, AVisitorWithoutStoredLinesGetsOnlyTheEndMark) {
  StartColleague("agree");
  ZTOperateInfo record;
  record.operate_type = 3;
  record.user_unique_id = L"u900000003";
  record.user_title = L"Quiet";
  record.source_support_unique_id = Utf8ToWide(kAgent);
  uint16_t index = 0;
  ASSERT_TRUE(m_hubRef->ConnectTo(Utf8ToWide(kColleague), L"", &record, &index, nullptr, false));
  ASSERT_TRUE(PumpFor("[f00000002] continue reply 1 f00000002")) << m_journal.Text() << ColleagueOutput();
  EXPECT_EQ(m_supportHub->units.back()->PendingWebChatLines(), 0u);
  ASSERT_TRUE(WaitColleague("agent: hub webchat type:0 text: images:, id:u900000003")) << ColleagueOutput();
  EXPECT_EQ(ColleagueOutput().find("agent: hub webchat type:1"), std::string::npos);
}

}  // namespace
}  // namespace session_test
