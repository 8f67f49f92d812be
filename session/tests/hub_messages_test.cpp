// What other local processes hand the hub's hidden window: copy-data of every kind (start links,
// tickets, kinds it does not know, blocks of the wrong size), the notices, and the SDK caller's
// commands with the status codes they record; and the readers of those texts.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "foundation/CZTExternalConfig.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/encoding_helpers.h"
#include "foundation/single_instance.h"
#include "testing/hubkit/hub_fixture.h"
#include "hub_ui_journal.h"
#include "platform/base/utf.h"
#include "session/hub_message_texts.h"

namespace session_test {

// ---- the readers ----

TEST(HubMessageTexts, TicketTextsSplitAtTheFirstTwoColons) {
  struct Case {
    std::wstring text;
    bool ok;
    std::wstring id, type, extra;
  } cases[] = {
      {L"abc:remote:title:with:colons", true, L"abc", L"remote", L"title:with:colons"},
      {L"abc:chat:", true, L"abc", L"chat", L""},
      {L"::", true, L"", L"", L""},
      {L"abc:chat", false, L"", L"", L""},
      {L"no colon", false, L"", L"", L""},
      {L"", false, L"", L"", L""},
  };
  for (const Case& c : cases) {
    ZTTicketRequest ticket;
    ASSERT_EQ(SplitTicketText(c.text, ticket), c.ok) << WideToUtf8(c.text);
    if (!c.ok) continue;
    EXPECT_EQ(ticket.id, c.id);
    EXPECT_EQ(ticket.type, c.type);
    EXPECT_EQ(ticket.extra, c.extra);
  }
}

TEST(HubMessageTexts, TokensAndPasswordsAreMaskedInEveryForm) {
  struct Case {
    std::wstring text, masked;
  } cases[] = {
      {L"-URL=zidevereve://user_unique_id=1&imparam=eyJ0b2tlbiI6MX0=", L"-URL=zidevereve://user_unique_id=1&imparam=****"},
      {LR"({"command":"connect","param":"123456789","token":"s3cret"})",
       LR"({"command":"connect","param":"123456789","token":"****"})"},
      {LR"({"Password" : "a b,c"})", LR"({"Password" : "****"})"},
      {L"user=bob pwd=hunter2 next", L"user=bob pwd=**** next"},
      {L"access_token:abc|x:1", L"access_token:****|x:1"},
      {L"connecttoken=", L"connecttoken="},
      {L"start link: action=connect sessionid=s-77 next", L"start link: action=connect sessionid=**** next"},
      {L"the token was refused", L"the token was refused"},
      {L"plain text", L"plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(MaskSecretsForLog(c.text)), WideToUtf8(c.masked));
}

TEST(HubMessageTexts, SdkCommandsAreReadFromAJsonObjectOnly) {
  struct Case {
    std::string text;
    bool ok;
    std::string command, param;
  } cases[] = {
      {R"({"command":"connect","param":"123456789"})", true, "connect", "123456789"},
      {R"({"command":"exit"})", true, "exit", ""},
      {R"({"command":7,"param":["x"]})", true, "", ""},
      {R"(["command","exit"])", false, "", ""},
      {"not json", false, "", ""},
      {std::string(500, '[') + std::string(500, ']'), false, "", ""},
  };
  for (const Case& c : cases) {
    ZTSdkCommand command;
    std::string error;
    ASSERT_EQ(ParseSdkCommand(c.text, command, error), c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(command.command, c.command);
    EXPECT_EQ(command.param, c.param);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(HubMessageTexts, CopyDataTextsStopAtTheirFirstNulAndRefuseOddWideBlocks) {
  const std::string wide = utf::Utf16LeFromWide(std::wstring(L"ab\0cd", 5), utf::Surrogates::kKeep);
  COPYDATASTRUCT data{2231, static_cast<DWORD>(wide.size()), const_cast<char*>(wide.data())};
  EXPECT_EQ(WideTextFromCopyData(&data), L"ab");
  data.cbData = 3;
  EXPECT_EQ(WideTextFromCopyData(&data), L"");
  const char narrow[] = {'x', 'y', 0, 'z'};
  COPYDATASTRUCT text{2232, sizeof narrow, const_cast<char*>(narrow)};
  EXPECT_EQ(NarrowTextFromCopyData(&text), L"xy");
  text.cbData = 1;
  EXPECT_EQ(NarrowTextFromCopyData(&text), L"x") << "no NUL within the block: its bytes only";
  COPYDATASTRUCT none{2232, 5, nullptr};
  EXPECT_EQ(NarrowTextFromCopyData(&none), L"");
}

// ---- the hidden window ----

// Another program: "copy KIND TEXT" sends copy-data with a UTF-16 text, "post MESSAGE WPARAM"
// posts a message; "as-nobody" first makes the process another user's. A copy the window did not
// answer as taken ends with 7.
TEST_CHILD_MODE(sender) {
  if (args.size() != 4) return 2;
  if (args[0] == "as-nobody" && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
  // The window is there before the child starts; another user's process does not find it at all.
  HWND window = FindWindowW(kSupportWindowName, kSupportWindowName);
  if (!window) return 4;
  if (args[1] == "post") {
    return PostMessageW(window, static_cast<UINT>(std::stoul(args[2])), std::stoull(args[3]), 0) ? 0 : 5;
  }
  std::string bytes = utf::Utf16LeFromWide(Utf8ToWide(args[3]), utf::Surrogates::kKeep) + std::string(2, '\0');
  COPYDATASTRUCT data{std::stoul(args[2]), static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &result))
    return 6;
  return result == TRUE ? 0 : 7;  // a window that took the data says so
}

class HubMessagesTest : public ::testing::Test {
 protected:
  virtual bool SdkMode() const { return false; }

  void SetUp() override {
    m_app = ProgramFolder();
    ASSERT_TRUE(PrepareProgramFolder(m_app));
    std::string error;
    CZTConfig& config = CZTConfig::GetInstance();
    // The run mode is fixed at its first reading: set before anything reads it.
    ASSERT_TRUE(config.GetExternalConfig().SetValue("SupportAccount", SdkMode() ? R"({"account":"sdk-caller"})" : "", error)) << error;
    ASSERT_EQ(config.IsSdkMode(), SdkMode());
    m_hub = std::make_unique<CZTSupportContainer>(&m_clock);
    m_hub->SetUI(std::make_unique<EventsUI>(m_ui));
    m_hub->SetViewerHost(&m_viewers);
    ASSERT_TRUE(m_hub->Start(GetModuleHandleW(nullptr)));
  }
  void TearDown() override {
    if (m_hub) m_hub->Shutdown();
    m_hub.reset();
  }

  // Sends copy-data as another program does, then handles what the hub posted itself; the
  // window's answer.
  LRESULT CopyData(ULONG_PTR kind, const std::string& bytes) {
    COPYDATASTRUCT data{kind, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
    const LRESULT answer = SendMessageW(m_hub->GetWindowHandle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    Drain();
    return answer;
  }
  static std::string Wide(const std::wstring& text) {
    return utf::Utf16LeFromWide(text, utf::Surrogates::kKeep) + std::string(2, '\0');
  }
  void Send(UINT message, WPARAM wParam = 0) {
    SendMessageW(m_hub->GetWindowHandle(), message, wParam, 0);
    Drain();
  }
  void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  std::string Log() const { return ProgramLogs(m_app); }
  static std::string ImParam(const std::string& json) { return Base64Encode(json); }

  // The viewer host: plays and closes as asked.
  struct Viewers : CZTContainerCallback {
    bool PreTranslateMessage(MSG*) override { return false; }
    void OpenViewer(CZTJingleSocketByVnc*, const std::wstring&, bool, bool, const std::wstring&) override {}
    void OnRemoteViewClosed(CZTJingleSocketByVnc*) override {}
    void CloseViewers(CZTJingleSocketByVnc*) override {}
    void PlayRecording(const std::wstring& path) override { played.push_back(WideToUtf8(path)); }
    void RaiseViewer(const std::string&) override {}
    HWND FindViewer(const std::string& peer) override { return peer == "123456789" ? viewer : nullptr; }
    void CloseAllPlaybackViewers() override {}
    std::vector<std::string> played;
    HWND viewer = nullptr;
  };

  VirtualClock m_clock;
  UIEvents m_ui;
  Viewers m_viewers;
  std::unique_ptr<CZTSupportContainer> m_hub;
  std::string m_app;
};

TEST_F(HubMessagesTest, EveryCopyDataKindAndNoticeHasItsAction) {
  CZTConfig& config = CZTConfig::GetInstance();
  const std::string login = ImParam(R"({"username":"alice","usertoken":"pw1","action":"login"})");
  const std::string remote =
      ImParam(R"({"action":"Remote","uniqueid":"123456789","connecttoken":"ct","sessionid":"s9"})");
  struct Case {
    const char* what;
    int state;  // published before, 0: as it is
    ULONG_PTR kind;
    std::string bytes;
    std::string action;  // the user interface's line; empty: none
    std::string logLine;
    LRESULT answer = TRUE;  // what the sender is told: the data was taken
  } cases[] = {
      {"a second start's link", 0, 2231, Wide(L"-URL=zidevereve://user_unique_id=123456789&imparam=" +
                                              Utf8ToWide(login)),
       "connect 123456789 ", "imparam=****"},
      {"an empty command line", 0, 2231, Wide(L""), "", "receive from other agentdesk that "},
      {"an odd byte count", 0, 2231, std::string("abc"), "", "odd byte count"},
      {"a launcher text without imparam", 1, 2232, "-URL=\"zidevereve://user_unique_id=1\"", "",
       "holds no start link with imparam"},
      {"a launcher sign-in", 1, 2232, "-URL=\"zidevereve://imparam=" + login + "\"", "login alice pw1",
       "receive from other agentdesk that"},
      {"a launcher sign-in without a password", 4, 2232,
       "-URL=\"zidevereve://imparam=" + ImParam(R"({"username":"alice"})") + "\"", "",
       "IM Call Msg:username or password is empty"},
      {"a launcher remote session", 2, 2232, "-URL=\"zidevereve://imparam=" + remote + "\"",
       "connect for link 123456789 ct  s9", "receive from other agentdesk that"},
      {"a launcher link in the wrong state", 3, 2232, "-URL=\"zidevereve://imparam=" + remote + "\"", "",
       "IM Call Msg:sdk state=3, action=Remote, ignore"},
      {"kind 2233", 0, 2233, Wide(L"anything"), "", "copy-data of kind 2233 ignored"},
      {"a chat ticket", 0, 2234, Wide(L"T1:chat:title:with:colons"), "ticket T1 title:with:colons chat",
       "On Open Ticket T1, type is chat"},
      {"a call-centre ticket", 0, 2234, Wide(L"T2:callcenter:x"), "ticket T2 x callcenter",
       "On Open Ticket T2, type is callcenter"},
      {"a ticket of no known type", 0, 2234, Wide(L"T3:fax:x"), "", "On Open Ticket T3, type error:fax"},
      {"a ticket without two colons", 0, 2234, Wide(L"T4:chat"), "", "without the ticket's id, type and extra part",
       0},
      {"a remote ticket without a session", 0, 2234, Wide(L"123456789:remote:x"), "",
       "no chat window of a ticket can be opened"},
      {"an unknown kind", 0, 9999, Wide(L"x"), "", "copy-data of unknown kind 9999 ignored"},
      {"a block over the limit", 0, 2231, std::string(kMaxCopyDataBytes + 2, 'a'), "", "bytes refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.state != 0) config.PublishState(c.state, L"");
    const size_t before = m_ui.lines.size();
    EXPECT_EQ(CopyData(c.kind, c.bytes), c.answer);
    const std::vector<std::string> added(m_ui.lines.begin() + static_cast<long>(before), m_ui.lines.end());
    if (c.action.empty()) {
      EXPECT_TRUE(added.empty()) << m_ui.All();
    } else {
      ASSERT_EQ(added.size(), 1u) << m_ui.All();
      EXPECT_EQ(added[0], c.action);
    }
    EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
  }
  const std::string log = Log();
  EXPECT_EQ(log.find(login), std::string::npos) << "the link's token stays out of the log";
  EXPECT_EQ(config.GetExternalConfig().GetValue("SupportMode"), "plugin") << "a launcher sign-in";

  // The notices.
  Send(kMessageBringForward);
  Send(kMsgHideTicketCount);
  Send(kMsgTicketNotice);
  EXPECT_EQ(m_ui.Count("show"), 1);
  EXPECT_EQ(m_ui.Count("hide ticket count"), 1);
  Send(kMsgSdkNotify);
  EXPECT_NE(Log().find("Receive WM_SDK_NOTIFY_MSG message, ignore"), std::string::npos);
}

TEST_F(HubMessagesTest, AStartLinkIsActedOnOnceAndOnlyFromItsCopyData) {
  CopyData(2231, Wide(L"-URL=zidevereve://user_unique_id=123456789"));
  EXPECT_EQ(m_ui.Count("connect 123456789 "), 1);
  // Brought forward again, or a forged message of its own number: no second connect.
  Send(kMsgStartLink, 0);
  Send(kMsgStartLink, 12345);
  Send(kMsgLauncherLink, 12345);
  EXPECT_EQ(m_ui.Count("connect 123456789 "), 1) << m_ui.All();
  EXPECT_NE(Log().find("message 2231 not posted by this window ignored"), std::string::npos);
  EXPECT_NE(Log().find("message 2232 not posted by this window ignored"), std::string::npos);
  // A connect that did not start keeps the id for the next try.
  m_ui.connectResult = false;
  CopyData(2231, Wide(L"-URL=zidevereve://user_unique_id=987654321"));
  EXPECT_EQ(CZTStartupParam::GetInstance().GetCustomerId(), L"987654321");

  // A launcher's remote link is used once, whether its connect started or not.
  CZTConfig::GetInstance().PublishState(2, L"");
  const std::string remote = "-URL=\"zidevereve://imparam=" +
                             ImParam(R"({"action":"remote","uniqueid":"123456789","connecttoken":"ct","sessionid":"s9"})") + "\"";
  CZTStartupParam& startup = CZTStartupParam::GetInstance();
  for (bool used : {false, true}) {
    SCOPED_TRACE(used);
    m_ui.linkUsed = used;
    CopyData(2232, remote);
    EXPECT_EQ(startup.GetUniqueId(), L"");
    EXPECT_EQ(startup.GetAction(), L"");
    EXPECT_EQ(startup.GetConnectToken(), L"");
    EXPECT_EQ(startup.GetSessionId(), L"");
  }
  EXPECT_EQ(m_ui.Count("connect for link 123456789 ct  s9"), 2);
  EXPECT_NE(Log().find("remote link to 123456789 not connected, dropped"), std::string::npos);
}

TEST_F(HubMessagesTest, AnotherProgramOfTheUserIsHeardAndOneOfAnotherUserIsNot) {
  auto run = [&](const std::vector<std::string>& args) {
    ts::ChildProcess child;
    EXPECT_TRUE(child.startChild("sender", args, {}, m_app + "/sender.out"));
    // The hub's thread serves the sent message meanwhile.
    ts::WaitFor([&] {
      Drain();
      return !child.running();
    }, 30s, 1ms);
    Drain();
    return child.wait(1s);
  };
  EXPECT_EQ(run({"as-user", "copy", "2234", "T9:chat:from another program"}), 0);
  EXPECT_TRUE(m_ui.Has("ticket T9 from another program chat")) << m_ui.All();
  // Not the window's own: the start link it names is not acted on.
  CZTStartupParam::GetInstance().SetCustomerId(L"123456789");
  EXPECT_EQ(run({"as-user", "post", "2231", "1"}), 0);
  // A posted message is queued by this process's receiving thread, which may come after the
  // sender's exit: wait until the window has handled it.
  EXPECT_TRUE(ts::WaitFor([&] {
    Drain();
    return Log().find("message 2231 not posted by this window ignored") != std::string::npos;
  }, 30s, 1ms));
  EXPECT_FALSE(m_ui.Has("connect 123456789 ")) << m_ui.All();

  if (getuid() != 0) GTEST_SKIP() << "the other user's half needs root, which alone can start a process of another user";
  const size_t before = m_ui.lines.size();
  EXPECT_EQ(run({"as-nobody", "copy", "2234", "T10:chat:from another user"}), 4) << "the window is not found";
  EXPECT_EQ(m_ui.lines.size(), before) << m_ui.All();
}

TEST_F(HubMessagesTest, TheLauncherEndsWithSuccessWhenTheHubTookItsLink) {
  // The launcher as the link service starts it, beside the hub in its program folder. It tells
  // its caller through its exit code whether the link reached the hub; the hub takes every link,
  // the one it ignores included.
  ASSERT_TRUE(ts::InstallPrograms(m_app, {"linkopener"}));
  mkdir((m_app + "/LOG").c_str(), 0700);
  CZTConfig::GetInstance().PublishState(1, L"");
  struct Case {
    const char* what;
    std::string link;
    std::string action;  // the user interface's line; empty: none
  } cases[] = {
      {"a sign-in link", "zidevereve://imparam=" + ImParam(R"({"username":"alice","usertoken":"pw1","action":"login"})"),
       "login alice pw1"},
      {"a link the hub ignores", "zidevereve://user_unique_id=1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = m_ui.lines.size();
    ts::ChildProcess launcher;
    // The command line as the platform hands it over, quotes and all.
    ASSERT_TRUE(launcher.start(m_app + "/linkopener", {"-URL=" + c.link},
                               {"AGENTDESK_COMMAND_LINE=C:\\app\\linkopener.exe -URL=\"" + c.link + "\""},
                               m_app + "/linkopener.out"));
    // The hub's thread serves the launcher's message meanwhile.
    ts::WaitFor([&] {
      Drain();
      return !launcher.running();
    }, 30s, 1ms);
    Drain();
    EXPECT_EQ(launcher.wait(1s), 0) << ts::ReadFile(m_app + "/LOG/launchlog.txt");
    const std::vector<std::string> added(m_ui.lines.begin() + static_cast<long>(before), m_ui.lines.end());
    EXPECT_EQ(added, c.action.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.action}) << m_ui.All();
  }
  const std::string log = ts::ReadFile(m_app + "/LOG/launchlog.txt");
  EXPECT_NE(log.find("Ret=1"), std::string::npos) << log;
  EXPECT_EQ(log.find("Ret=0"), std::string::npos) << log;
}

namespace {

std::wstring ClipboardText() {
  if (!OpenClipboard(nullptr)) return L"<not opened>";
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
    text.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

void SetClipboardText(const std::wstring& text) {
  const size_t size = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), text.c_str(), size);
  GlobalUnlock(memory);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

}  // namespace

TEST_F(HubMessagesTest, APeersClipboardTextIsWrittenOnceUntilItChanges) {
  const std::wstring text = L"serial AB-12 \U0001F600 ok";
  m_hub->OnClipboardText(text);
  EXPECT_EQ(ClipboardText(), text);
  // The agent copies something else; the peer's same text again leaves it alone.
  SetClipboardText(L"the agent's own");
  m_hub->OnClipboardText(text);
  EXPECT_EQ(ClipboardText(), L"the agent's own");
  m_hub->OnClipboardText(L"a new text");
  EXPECT_EQ(ClipboardText(), L"a new text");
  // Held open by another thread: logged.
  std::atomic<int> step{0};
  std::thread holder([&] {
    if (OpenClipboard(nullptr)) {
      step = 1;
      ts::WaitFor([&] { return step == 2; }, 10s);
      CloseClipboard();
    }
    step = 3;
  });
  ASSERT_TRUE(ts::WaitFor([&] { return step != 0; }, 10s));
  m_hub->OnClipboardText(L"while held");
  step = 2;
  holder.join();
  EXPECT_NE(Log().find("Recv ClipBoard Msg [while held] Open fail:"), std::string::npos) << Log();
}

// A unit that keeps the clipboard texts the hub hands it for its party.
class ClipboardUnit : public CZTSupportUnit {
 public:
  using CZTSupportUnit::CZTSupportUnit;
  void SendClipboardText(const std::wstring& text) override { sent.push_back(WideToUtf8(text)); }
  std::vector<std::string> sent;
};

class ClipboardHub : public CZTSupportContainer {
 public:
  using CZTSupportContainer::CZTSupportContainer;
  CZTClient& Self() { return m_self; }
  CZTUnit* FileSupportUnit(const std::string& peer, uint16_t index) {
    CZTUnit* unit = nullptr;
    CreateUnit(true, &unit);
    EnterCriticalSection(&m_unitsLock);
    m_units[{peer, index}] = unit;
    LeaveCriticalSection(&m_unitsLock);
    return unit;
  }
  ClipboardUnit* FileUnit(const std::string& peer, uint16_t index) {
    auto* unit = new ClipboardUnit(true, this, this, this);
    EnterCriticalSection(&m_unitsLock);
    m_units[{peer, index}] = unit;
    LeaveCriticalSection(&m_unitsLock);
    return unit;
  }
};

// The agent's copies reach every unit's party once per copy; the peer's own text written to the
// clipboard is not sent back, nor is the same text copied again within seven seconds.
TEST(HubClipboardWatch, TheAgentsCopiesGoToEveryPartyAndThePeersTextDoesNotComeBack) {
  const std::string app = ProgramFolder();
  ASSERT_TRUE(PrepareProgramFolder(app));
  VirtualClock clock;
  ClipboardHub hub(&clock);
  ASSERT_TRUE(hub.Start(GetModuleHandleW(nullptr)));
  ClipboardUnit* first = hub.FileUnit("100000001", 3);
  ClipboardUnit* second = hub.FileUnit("100000002", 4);
  const auto waitFor = [&](size_t count) {
    return ts::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return first->sent.size() >= count;
        },
        10s);
  };
  using Texts = std::vector<std::string>;

  SetClipboardText(L"copied \U0001F600");
  ASSERT_TRUE(waitFor(1));
  // The peer's text lands on the clipboard; the agent's next copy shows that it was passed over.
  hub.OnClipboardText(L"from the peer");
  SetClipboardText(L"next copy");
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(first->sent, (Texts{"copied \xF0\x9F\x98\x80", "next copy"}));
  // The same text again at once is no new copy; seven seconds on it is.
  SetClipboardText(L"next copy");
  SetClipboardText(L"third");
  ASSERT_TRUE(waitFor(3));
  clock.Advance(7001);
  SetClipboardText(L"third");
  ASSERT_TRUE(waitFor(4));
  EXPECT_EQ(first->sent, (Texts{"copied \xF0\x9F\x98\x80", "next copy", "third", "third"}));
  EXPECT_EQ(second->sent, first->sent);
  hub.Shutdown();
}

// The session's dialogs, keeping the appraisals it shows.
class AppraisalDialogs : public RecordingDialogs {
 public:
  bool ShowAppraiseDialog(CZTAppraiseDlgCallback*, const ZTAppraisal& appraisal, HWND) override {
    shown.push_back(appraisal);
    return true;
  }
  std::vector<ZTAppraisal> shown;
};

// A peer's appraisal of a running session goes to its unit with the message's values: shown at
// once without the after-service form, kept for the form's save with it; an appraisal of no
// session goes to the user interface; each is taken once.
TEST(HubAppraisals, ARunningSessionTakesItsAppraisalAndWaitsForTheAfterServiceForm) {
  const std::string app = ProgramFolder();
  ASSERT_TRUE(PrepareProgramFolder(app));
  VirtualClock clock;
  UIEvents events;
  AppraisalDialogs dialogs;
  ClipboardHub hub(&clock);
  hub.SetUI(std::make_unique<EventsUI>(events));
  hub.SetSupportDialogs(&dialogs);
  ASSERT_TRUE(hub.Start(GetModuleHandleW(nullptr)));
  hub.FileSupportUnit("123456789", 7);
  hub.FileSupportUnit("123456780", 8);
  const auto appraisal = [](const wchar_t* score) {
    ZTKeyValueMessage message(L"appraise_service");
    message.AddNumber(L"socket_index", 7)
        .Add(L"title", L"Ann")
        .Add(L"score", score)
        .Add(L"solved", L"1")
        .Add(L"second", L"300")
        .Add(L"comment", L"quick help")
        .Add(L"extra", L"x");
    return message;
  };

  hub.Self().m_permissions[2] = false;  // no after-service form
  hub.OnAppraiseService("123456789", 7, appraisal(L"5"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const ZTAppraisal& shown = dialogs.shown[0];
  EXPECT_EQ(shown.account, L"123456789");
  EXPECT_EQ(shown.title, L"Ann");
  EXPECT_EQ(shown.score, 5);
  EXPECT_EQ(shown.solved, 1);
  EXPECT_EQ(shown.second, 0) << "out of its range: 0";
  EXPECT_EQ(shown.comment, L"quick help");
  EXPECT_EQ(shown.extra, L"x");
  hub.OnAppraiseService("123456789", 7, appraisal(L"1"));
  EXPECT_EQ(dialogs.shown.size(), 1u) << "taken once";

  hub.Self().m_permissions[2] = true;  // the after-service form comes first
  hub.OnAppraiseService("123456780", 8, appraisal(L"not a number"));
  EXPECT_EQ(dialogs.shown.size(), 1u) << "kept for the form's save";
  EXPECT_EQ(events.Count("appraisal 123456780 8 not a number"), 0);

  hub.OnAppraiseService("123456781", 9, appraisal(L"4"));
  EXPECT_EQ(events.Count("appraisal 123456781 9 4"), 1) << "no session: the user interface shows it";
  EXPECT_EQ(dialogs.shown.size(), 1u);
  hub.Shutdown();
}

constexpr char kSdkModeChild[] = "AGENTDESK_SDK_MODE_CHILD";

// A program learns once whether it runs in SDK mode, at its first question: each case runs in a
// test program of its own, which asks first. In this one SetUp does nothing and RunsElsewhere
// starts that program, and the case ends here with its result.
class SdkHubMessagesTest : public HubMessagesTest {
 protected:
  bool SdkMode() const override { return true; }
  void SetUp() override {
    if (std::getenv(kSdkModeChild)) HubMessagesTest::SetUp();
  }
  bool RunsElsewhere() {
    if (std::getenv(kSdkModeChild)) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string output = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + test->name() + ".out";
    ts::ChildProcess child;
    EXPECT_TRUE(child.start(ts::SelfExe(), {"--gtest_filter=" + name}, {std::string(kSdkModeChild) + "=1"}, output));
    EXPECT_EQ(child.wait(120s), 0) << ts::ReadFile(output);
    return true;
  }
  // Writes the caller's command and sends its message.
  void Command(const std::string& json) {
    std::string error;
    ASSERT_TRUE(CZTConfig::GetInstance().GetExternalConfig().SetValue("CommandParam", json, error)) << error;
    Send(kMsgSdkNotify);
  }
  std::string Status(const std::string& customer) {
    Json::Value status;
    std::string error;
    if (!CZTConfig::GetInstance().GetExternalConfig().GetJson("ConnectionStatus", status, error)) return error;
    return status.get(customer, "").asString();
  }
};

TEST_F(SdkHubMessagesTest, ConnectRecordsItsStatusCodeByTheProgramState) {
  if (RunsElsewhere()) return;
  CZTConfig& config = CZTConfig::GetInstance();
  struct Case {
    int state;
    std::string customer;
    bool uiConnects;
    std::string status;
    bool asked;  // the main window was asked to connect
  } cases[] = {
      {2, "123456789", true, "1", true},  {2, "123456780", false, "7", true},
      {2, "1234567890", true, "5", false}, {2, "12345678", true, "5", false},
      {0, "123456781", true, "6", false},  {1, "123456782", true, "6", false},
      {3, "123456783", true, "6", false},  {5, "123456784", true, "7", false},
      {6, "123456785", true, "7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " customer " + c.customer);
    config.PublishState(c.state, L"");
    m_ui.connectResult = c.uiConnects;
    const int asked = m_ui.Count("connect " + c.customer + " ");
    Command(R"({"command":"connect","param":")" + c.customer + R"(","token":"s3cret"})");
    EXPECT_EQ(Status(c.customer), c.status);
    EXPECT_EQ(m_ui.Count("connect " + c.customer + " ") - asked, c.asked ? 1 : 0);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("Receive WM_SDK_NOTIFY_MSG message in SDK"), std::string::npos);
  EXPECT_NE(log.find(R"("token":"****")"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  // In the SDK run mode another agentdesk does not bring a window forward.
  Send(kMessageBringForward);
  EXPECT_EQ(m_ui.Count("show"), 0);
}

TEST_F(SdkHubMessagesTest, PlayOpensOnlyRecordingsAndCloseRemoteAndExitAct) {
  if (RunsElsewhere()) return;
  const std::string recording = "FBS 001.000\n" + std::string(16, '\0');
  ASSERT_TRUE(ts::WriteFile(m_app + "/rec.fbs", recording));
  ASSERT_TRUE(ts::WriteFile(m_app + "/notes.fbs", "not a recording"));
  ASSERT_TRUE(ts::WriteFile(m_app + "/config.txt", recording));
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\folder.fbs\\"));
  for (const char* path : {"C:\\\\app\\\\notes.fbs", "C:\\\\app\\\\config.txt", "C:\\\\app\\\\folder.fbs",
                           "C:\\\\app\\\\missing.fbs", "", "C:\\\\app\\\\rec.fbs"}) {
    Command(std::string(R"({"command":"play","param":")") + path + R"("})");
  }
  EXPECT_EQ(m_viewers.played, std::vector<std::string>{"C:\\app\\rec.fbs"});
  const std::string log = Log();
  EXPECT_NE(log.find("refused: the file is no session recording"), std::string::npos) << log;
  EXPECT_NE(log.find("refused: not a recording file name"), std::string::npos);
  EXPECT_NE(log.find("refused: a folder, not a file"), std::string::npos);
  EXPECT_NE(log.find("refused: no such file"), std::string::npos);

  // closeremote: the customer's viewer gets WM_CLOSE.
  static int closes;
  closes = 0;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_CLOSE) {
      ++closes;
      return 0;
    }
    return DefWindowProcW(window, message, w, l);
  };
  wc.lpszClassName = L"SdkViewer";
  RegisterClassExW(&wc);
  m_viewers.viewer = CreateWindowExW(0, L"SdkViewer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  Command(R"({"command":"closeremote","param":"123456789"})");
  Command(R"({"command":"closeremote","param":"111111111"})");
  EXPECT_EQ(closes, 1);
  DestroyWindow(m_viewers.viewer);

  Command(R"({"command":"reboot"})");
  EXPECT_NE(Log().find("unknown SDK command reboot ignored"), std::string::npos);
  EXPECT_FALSE(m_hub->IsExiting());
  Command(R"({"command":"exit"})");
  EXPECT_TRUE(m_hub->IsExiting());
}

}  // namespace session_test
