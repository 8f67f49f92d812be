// The opening of a support session against the customer's program in a child process: the chat
// request and every answer to it, the connect password, the extension files, refusals, and bad
// or out-of-order messages from the customer.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/encoding_helpers.h"
#include "testing/hubkit/hub_fixture.h"

namespace session_test {
namespace {

// What the unit told the support hub, one line a call.
class RecordingSupportHub : public CZTSupportUnitCallback {
 public:
  // Each override appends one line in the order of the calls, so a test can compare the whole
  // vector and catch a missing, extra or misplaced call at once.
  void OnCreatingSession() override { calls.push_back("creating"); }
  void ResetConnectArea() override { calls.push_back("reset"); }
  void OnWaitAccept(const std::string& peer) override { calls.push_back("wait " + peer); }
  void OnChatAccepted(const std::string& peer, const std::string&) override { calls.push_back("accepted " + peer); }
  void OnConnectRefused() override { calls.push_back("refused"); }
  void OnBeginService(const std::wstring&, const std::string& peer) override { calls.push_back("begin " + peer); }
  // The start time itself is not recorded, only whether it is above zero: "since start" for a
  // session with a start time, "all" for zero. That keeps the recorded line the same from run to
  // run.
  void UploadChatRecord(const std::string& peer, const std::wstring& userCustomInfo, double startTime) override {
    calls.push_back("upload " + peer + " " + WideToUtf8(userCustomInfo) + (startTime > 0 ? " since start" : " all"));
  }
  void ConnectToProxyChild(const std::string& childId, const std::string& proxyPeer) override {
    calls.push_back("proxy child " + childId + " via " + proxyPeer);
  }
  // Counts whole lines that are equal to the argument, so the peer has to be given too: "accepted
  // 123456789" matches, "accepted" alone counts 0.
  int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
  std::vector<std::string> calls;
};

class HandshakeTest : public HubTest {
 protected:
  // Has to come before Connect(), so that the customer's program is up before the agent calls it.
  // Either "logged in" or "ready" in its output will do. A failed ASSERT leaves only this helper,
  // not the test that called it.
  void StartAndWaitForCustomer(const std::string& script) {
    StartCustomer(script);
    ASSERT_TRUE(Pump([&] { return CustomerOutput().find("logged in") != std::string::npos ||
                                  CustomerOutput().find("ready") != std::string::npos; }));
  }
  // The returned pointer is good only until the session ends: the hub drops the unit then, and a
  // further session needs a new Connect(). The callbacks are set before the test pumps again, so
  // what arrives from the customer while pumping finds them in place.
  CZTSupportUnit* Connect() {
    auto* unit = static_cast<CZTSupportUnit*>(m_hub->ConnectToParty(kCustomer));
    unit->SetSupportCallback(&m_support);
    unit->SetSupportDialogs(&m_dialogs);
    return unit;
  }
  // The session ends with the unit freed once.
  void ExpectSessionEnded(int finalMessages) {
    // finalMessages adds up over the whole test and is not reset between sessions. A test with two
    // sessions therefore passes 1 after the first and 2 after the second.
    ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << Log();
    EXPECT_EQ(m_hub->finalMessages, finalMessages);
  }
  RecordingSupportHub m_support;
  RecordingDialogs m_dialogs;
};

TEST_F(HandshakeTest, AnOutgoingSessionOpensByPasswordWithExtensionFilesAfterAWrongOne) {
  // The same bytes go into the extension file the customer may have and into tool.copy, the
  // reference that the script hands to expect-ext-file.
  const std::string tool = "MZ tool library bytes\x01\x02";
  mkdir(NativePath("user_extension").c_str(), 0700);
  ASSERT_TRUE(ts::WriteFile(NativePath("user_extension/tool.dll"), tool));
  // Lies one folder above user_extension, exactly where "..\agent-secret.txt" leads from there, so
  // a name taken without a check would find a real file to send.
  ASSERT_TRUE(ts::WriteFile(NativePath("agent-secret.txt"), "not for customers"));
  ASSERT_TRUE(ts::WriteFile(NativePath("tool.copy"), tool));
  // One customer process serves both sessions, hence the two accepts, with a wait-closed between
  // them. The extension reply asks for a relative path out of the folder, an absolute path and a
  // plain name; only the last may be served. The chat line comes after expect-ext-file, so its
  // arrival at the agent also means that the file step is over.
  StartAndWaitForCustomer("answer-chat password s3cret 2\n"
                          "ext-reply ..\\agent-secret.txt C:\\app\\agent-secret.txt tool.dll\n"
                          "accept\n"
                          "wait reply_connect_pwd\n"
                          "wait-closed\n"
                          "accept\n"
                          "wait reply_connect_pwd 2\n"
                          "expect-ext-file tool.dll " + NativePath("tool.copy") + "\n"
                          "say hello agent\n"
                          "wait disconnect\n"
                          "wait-closed\n");

  // First session: two logon sessions announced, the dialog shown once both arrived.
  CZTSupportUnit* unit = Connect();
  // Last() is tested first because the pump already evaluates this condition before any dialog has
  // been made.
  ASSERT_TRUE(Pump([&] { return m_dialogs.Last() && m_dialogs.Last()->shown == 1; })) << CustomerOutput() << Log();
  RecordingPasswordDialog* dialog = m_dialogs.Last();
  // The part after the last '#' is the session id that OnPasswordEntered takes below. In
  // "user1@RDP-Tcp#1#2" the first '#' belongs to the station name and the id is 2.
  EXPECT_EQ(dialog->sessions, (std::vector<std::wstring>{L"user0@Console#1", L"user1@RDP-Tcp#1#2"}));
  EXPECT_EQ(m_support.calls, (std::vector<std::string>{"creating", "wait 123456789", "reset"}));
  // The connect-password timer still runs: when it runs out the dialog is shown again, once.
  ASSERT_TRUE(m_clock.Runs(unit->GetWindowHandle(), CZTSupportUnit::kPasswordTimerId));
  // The test moves the clock itself, so the timeout costs no real waiting. The second showing
  // brings a second "reset", and the timer must then be gone, or the dialog would keep coming
  // back.
  m_clock.Advance(CZTSupportUnit::kPasswordTimerMs);
  ASSERT_TRUE(Pump([&] { return dialog->shown == 2; }));
  EXPECT_EQ(m_support.Count("reset"), 2);
  EXPECT_FALSE(m_clock.Runs(unit->GetWindowHandle(), CZTSupportUnit::kPasswordTimerId));
  // A wrong password is not asked for again within the session: the unit goes, and the next try
  // starts from a new connection. The recorded dialog outlives the unit, which is why its window
  // can still be checked afterwards.
  unit->OnPasswordEntered(L"1", L"guess-one");
  ExpectSessionEnded(1);
  EXPECT_FALSE(dialog->HasWindow());

  // Second session: the right password, then the extension files and the chat.
  CZTSupportUnit* second = Connect();
  // The number of dialogs is checked first, since Last() still gives the first session's dialog
  // until the new one is made. Each dialog counts its own showings, so the new one starts again at
  // 1.
  ASSERT_TRUE(Pump([&] { return m_dialogs.made.size() == 2 && m_dialogs.Last()->shown == 1; })) << CustomerOutput();
  second->OnPasswordEntered(L"2", L"s3cret");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"hello agent");
  // Counted over both sessions: the one window belongs to the second.
  EXPECT_EQ(m_windows.journal.created, 1) << "no chat window for the refused password";
  EXPECT_FALSE(m_dialogs.Last()->HasWindow()) << "the dialog closes on acceptance";
  EXPECT_EQ(m_support.Count("accepted 123456789"), 1);

  const std::string out = CustomerOutput();
  // This is the check that also covers the absolute path; the log line looked for below names only
  // the relative one.
  EXPECT_EQ(out.find("agent-secret.txt arrived"), std::string::npos) << out;
  const std::string log = Log();
  EXPECT_NE(log.find("tip: 输入的密码错误，不能进行连接"), std::string::npos);
  EXPECT_NE(log.find("extension file ..\\agent-secret.txt asked by the party is not a plain file name: refused"),
            std::string::npos);
  EXPECT_NE(log.find("==> header:ext_file name:tool.dll"), std::string::npos);
  // The passwords never reach the log, in any form.
  for (const std::wstring& secret : {std::wstring(L"s3cret"), std::wstring(L"guess-one")}) {
    // A copy, because the encryption changes its argument and the plain text is still needed for
    // the first search. Its success is asserted, as otherwise the second search would look for the
    // wrong text and pass without proving anything.
    std::wstring enciphered = secret;
    ASSERT_TRUE(CBlowFishWrapper::GetInstance().EncryptWString(enciphered));
    EXPECT_EQ(log.find(WideToUtf8(secret)), std::string::npos);
    EXPECT_EQ(log.find(WideToUtf8(WStrToHex(enciphered))), std::string::npos);
  }
  // The agent's side ends the session here, which gives the script the disconnect it waits for.
  second->TryDelete(false);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded(2);
  // Each outgoing session's lines since its start, with what the customer's program said of itself.
  EXPECT_EQ(m_support.Count("upload 123456789 customersim since start"), 2);
}


// A proxy customer lists its child accounts: the agent serves the main client, or a child
// account, which the hub connects to anew through the proxy, or cancels.
TEST_F(HandshakeTest, AProxyCustomersAccountIsChosenInTheChooser) {
  // A child account is given as id=name or as a bare id. The second one has no name, so only its
  // id is looked for in the chooser's message.
  StartAndWaitForCustomer("proxy-children 200000001=财务部 200000002\n"
                          "accept\n"
                          "wait chat?\n"
                          "say hello from the main client\n"
                          "wait disconnect\n"
                          "wait-closed\n");
  CZTSupportUnit* unit = Connect();
  ASSERT_TRUE(Pump([&] { return m_dialogs.chooser.shown == 1; })) << CustomerOutput() << Log();
  EXPECT_EQ(m_dialogs.chooser.mainId, L"123456789");
  const std::wstring& message = m_dialogs.chooser.message;
  for (const wchar_t* item : {L"child_count:2", L"child_unique_id_0:200000001", L"child_info_0:财务部",
                              L"child_unique_id_1:200000002"}) {
    EXPECT_NE(message.find(item), std::wstring::npos) << item;
  }
  // With a proxy customer the chat request waits for the choice: "wait 123456789" would stand here
  // if it had already gone out.
  EXPECT_EQ(m_support.calls, (std::vector<std::string>{"creating"})) << "nothing is asked before the choice";
  // The main client, as the chooser reports an OK without a click; the chooser then closes.
  unit->OnProxyChildChosen(L"");
  // The test plays the part of the dialog, which closes itself on OK. In the next test nothing
  // calls Close() and the unit has to do it.
  m_dialogs.chooser.last->Close();
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"hello from the main client");
  EXPECT_EQ(m_dialogs.chooser.open, 0);
  unit->TryDelete(false);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded(1);
}

TEST_F(HandshakeTest, AProxyCustomersChildAccountIsConnectedAnewAndAHostileOneRefused) {
  // Both rounds share one fixture, with the choice first and the cancel second. So the calls are
  // cleared, the chooser's showings are counted from their last value, and the final messages
  // reach 1, then 2.
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "child chosen");
    m_support.calls.clear();
    StartAndWaitForCustomer("proxy-children 200000001\naccept\nwait-closed\n");
    CZTSupportUnit* unit = Connect();
    const int before = m_dialogs.chooser.shown;
    ASSERT_TRUE(Pump([&] { return m_dialogs.chooser.shown == before + 1; })) << CustomerOutput() << Log();
    // A name the customer's program made up never reaches the tunnel.
    unit->OnProxyChildChosen(L"../200000001");
    EXPECT_NE(Log().find("proxy child ../200000001 is not an account id: refused"), std::string::npos);
    // A refused id leaves the chooser open and the unit alive, so the agent can still choose or
    // cancel on the same unit, as the two branches below do.
    EXPECT_EQ(m_dialogs.chooser.open, 1);
    if (cancel) {
      unit->OnProxyChildCancelled();
      EXPECT_EQ(m_support.calls, (std::vector<std::string>{"creating", "reset"}));
    } else {
      unit->OnProxyChildChosen(L"200000001");
      // The support hub is handed the child's id and the proxy to go through. The recorder only
      // notes this, so no second connection is made here, and no chat request went to the proxy
      // itself.
      EXPECT_EQ(m_support.calls, (std::vector<std::string>{"creating", "proxy child 200000001 via 123456789"}));
    }
    // The unit goes with its chooser, which it closes.
    EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
    ExpectSessionEnded(cancel ? 2 : 1);
    EXPECT_EQ(m_dialogs.chooser.open, 0);
  }
}

// The customer opens the stream, so Connect() is not used and m_support records nothing; the chat
// window's journal and the hub's count are what can be checked.
TEST_F(HandshakeTest, AnIncomingCustomerIsAcceptedAtOnceWithTheChatWindow) {
  StartCustomer("open f00000001 4\n"
                "wait accept_chat\n"
                "say hello from the queue\n"
                "disconnect\n");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"hello from the queue");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded(1);
}

// Each way the customer's program turns the agent down ends the session with the agent told.
struct Refusal {
  // Becomes the last part of the test's name, so it must be unique in the list and made of
  // letters, digits or underscores.
  const char* name;
  // Has to end with a line feed, since the test appends "wait-closed" directly to it.
  const char* script;  // after the chat request arrived
  const char* tip;
  // Must not be null: the test reads its first character to see whether it is empty.
  const char* call;    // to the support hub, or empty
};

class RefusalTest : public HandshakeTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, EndsTheSessionWithATipAndNoChatWindow) {
  StartAndWaitForCustomer(std::string(GetParam().script) + "wait-closed\n");
  Connect();
  ExpectSessionEnded(1);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  EXPECT_NE(Log().find(std::string("tip: ") + GetParam().tip), std::string::npos) << Log();
  // An empty call means that nothing is checked about the support hub, not that it was told
  // nothing.
  if (*GetParam().call) {
    EXPECT_EQ(m_support.Count(GetParam().call), 1);
  }
  EXPECT_EQ(m_windows.journal.created, 0);
}

// The first two rows answer through answer-chat. The last two leave the request open with "ask"
// and then send the raw message once the chat request is in. The tips say, in order: your request
// was refused; neither accepted nor refused in time and no password set; several viewers at once
// are not allowed; connection failed, try again later.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTest,
    ::testing::Values(
        Refusal{"Refused", "answer-chat refuse\naccept\n", "123456789 拒绝了您的连接请求", "refused"},
        Refusal{"UnansweredWithoutPassword", "answer-chat no-password\naccept\n",
                "客户端没有及时接受或拒绝连接请求，并且没有设置密码", "reset"},
        Refusal{"NoSecondViewer", "answer-chat ask\naccept\nwait chat?\nsend-raw header:refuse_multisession\n", "对方不允许多人同时远程", ""},
        Refusal{"Reconnection", "answer-chat ask\naccept\nwait chat?\nsend-raw header:reconnection\n", "123456789 连接失败，请稍后重试", ""}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Malformed or out-of-order messages from the customer's program: a log line, the session goes
// on, and it ends cleanly when the customer leaves.
struct BadMessage {
  const char* name;
  const char* script;  // after the session opened
  const char* logLine;
};

class BadMessageTest : public HandshakeTest, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(BadMessageTest, IsLoggedAndTheSessionEndsCleanly) {
  // "still here" is sent after the bad message. Its arrival as the first chat line shows both that
  // the session survived and that the bad message was not displayed as chat.
  StartAndWaitForCustomer(std::string("accept\nwait chat?\n") + GetParam().script + "say still here\ndisconnect\n");
  Connect();
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  EXPECT_EQ(m_windows.journal.shown[0].text, L"still here");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  ExpectSessionEnded(1);
  EXPECT_NE(Log().find(GetParam().logLine), std::string::npos) << Log();
  // Matters most for the repeated accept_chat, which must not report the acceptance a second time.
  EXPECT_EQ(m_support.Count("accepted 123456789"), 1) << "accepted once";
}

// In a raw message '|' separates the fields and ':' a name from its value. The last row also
// carries bad counts, but the open session is what gets logged; the counts themselves are tested
// below, while the request is still undecided.
INSTANTIATE_TEST_SUITE_P(
    Messages, BadMessageTest,
    ::testing::Values(
        BadMessage{"RefusalOfAnotherSession", "send-raw header:refuse_chat|session_id:77\n",
                   "refusal for another session ignored"},
        BadMessage{"UnaskedExtensionReply", "send-raw header:reply_ext_info|ext_count:1|ext_name_0:x.dll\n",
                   "reply_ext_info without an extension list sent: ignored"},
        BadMessage{"AcceptanceAgain", "send-raw header:accept_chat|session_id:1\n",
                   "accept_chat while the session is already open: ignored"},
        BadMessage{"PasswordAnswerUnasked", "send-raw header:right_connect_pwd|session_id:9\n",
                   "right_connect_pwd while the session is already open: ignored"},
        BadMessage{"PasswordRequestLate",
                   "send-raw header:connect_pwd?|session_count:99999999|notified_session_count:x\n",
                   "connect_pwd? while the session is already open: ignored"}),
    [](const ::testing::TestParamInfo<BadMessage>& info) { return std::string(info.param.name); });

// Bad counts while the session is still negotiating.
TEST_F(HandshakeTest, BadCountsInAPasswordRequestAreLoggedAndBounded) {
  // "ask" leaves the request undecided, so both password requests arrive during the negotiation.
  // The first one does carry a session 0, but its count is taken as 0 and nothing is read into the
  // list.
  StartAndWaitForCustomer("answer-chat ask\naccept\nwait chat?\n"
                          "send-raw header:connect_pwd?|session_count:99999999|session_state0:0|session_id0:1\n"
                          "send-raw header:connect_pwd?|session_count:-3|notified_session_count:-1\n"
                          "wait-closed\n");
  CZTSupportUnit* unit = Connect();
  // Each request shows the dialog once. Waiting for the second showing makes sure that both
  // messages were handled before the log is read.
  ASSERT_TRUE(Pump([&] { return m_dialogs.Last() && m_dialogs.Last()->shown == 2; })) << CustomerOutput() << Log();
  EXPECT_TRUE(m_dialogs.Last()->sessions.empty());
  const std::string log = Log();
  EXPECT_NE(log.find("bad session_count \"99999999\" from the party: taken as 0"), std::string::npos) << log;
  EXPECT_NE(log.find("bad notified_session_count \"-1\" from the party: taken as 0"), std::string::npos);
  unit->OnPasswordCancelled();
  ExpectSessionEnded(1);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

// A customer that accepted by password with an old program is said to lack the clipboard relay.
struct ClipboardTipCase {
  const char* name;
  const char* version;
  bool tip;
};

class ClipboardTipTest : public HandshakeTest, public ::testing::WithParamInterface<ClipboardTipCase> {};

TEST_P(ClipboardTipTest, ShownOnlyForAKnownVersionBelow5020) {
  // The customer says "hi" only after the password reply, so once that line is shown the session
  // is open and the chat lines can be searched for the tip.
  StartAndWaitForCustomer(std::string("program-version ") + GetParam().version +
                          "\nanswer-chat password pw\naccept\nwait reply_connect_pwd\nsay hi\nwait-closed\n");
  CZTSupportUnit* unit = Connect();
  ASSERT_TRUE(Pump([&] { return m_dialogs.Last() && m_dialogs.Last()->shown == 1; })) << CustomerOutput();
  unit->OnPasswordEntered(L"1", L"pw");
  ASSERT_TRUE(Pump([&] { return !m_windows.journal.shown.empty(); })) << CustomerOutput() << Log();
  const auto& lines = m_windows.journal.lines;
  const bool tip = std::any_of(lines.begin(), lines.end(),
                               [](const std::wstring& line) { return line.find(L"5.0.2.0") != std::wstring::npos; });
  EXPECT_EQ(tip, GetParam().tip);
  unit->TryDelete(false);
  ExpectSessionEnded(1);
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
}

INSTANTIATE_TEST_SUITE_P(Versions, ClipboardTipTest,
                         ::testing::Values(ClipboardTipCase{"Old", "4.9.9.9", true},
                                           ClipboardTipCase{"Newer", "5.0.10.0", false},
                                           ClipboardTipCase{"Unknown", "", false}),
                         [](const ::testing::TestParamInfo<ClipboardTipCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace session_test
