// The agent's sign-in through the hub: the web login and settings against the web API stand-in,
// the service types, then the tunnel login through the tunnel service; failures that must reach
// the user interface once; the relogin and the exit with its web and tunnel logout.
#include <dirent.h>

#include "foundation/login_name_block.h"
#include "foundation/registry_helpers.h"
#include "platform/base/utf.h"
#include "testing/hubkit/hub_fixture.h"
#include "session/ZTServerClock.h"
#include "session/sign_in_replies.h"
#include "testing/WebApiServer.h"
#include "transport/CZTSocketContainer.h"
#include "webapi/web_reply.h"

namespace session_test {

namespace {

// What the hub told the user interface, in order.
struct UIJournal {
  // Holds short event names without arguments; the text of a message goes to the list below, in
  // step with the "message" events.
  std::vector<std::string> events;
  std::vector<std::wstring> messages;
  // Goes false when the main dialog is created. Assigning a fresh UIJournal brings the login
  // dialog back for the next sign-in.
  bool loginDialog = true;
  int Count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

class RecordingUI : public CZTUIContainerInterface {
 public:
  // Only the reference is kept, so a test may assign a new UIJournal to the same object while the
  // hub is running and the recording goes on in it.
  explicit RecordingUI(UIJournal& journal) : m_journal(journal) {}
  bool Init(HINSTANCE, CZTUIContainerCallback*) override { return Note("init"); }
  void Release() override { Note("release"); }
  HWND GetMainWindow() override { return nullptr; }
  bool IsShowingLoginDialog() override { return m_journal.loginDialog; }
  void ShowMainOrLoginWindow() override { Note("show"); }
  void ShowMessage(const std::wstring& text) override {
    m_journal.messages.push_back(text);
    Note("message");
  }
  void OnLoginFailed() override { Note("login failed"); }
  void ResetLogin() override { Note("reset login"); }
  // From here on IsShowingLoginDialog answers false, as it would once the login dialog has given
  // way to the main one.
  void CreateMainDialog() override {
    m_journal.loginDialog = false;
    Note("main dialog");
  }
  void OnTunnelLoginResult(bool ok) override { Note(ok ? "tunnel ok" : "tunnel failed"); }
  void OnOffline() override { Note("offline"); }
  void OnKickout() override { Note("kickout"); }
  void CloseDialogs(bool) override { Note("close dialogs"); }
  void OnWaitingAccept() override { Note("waiting accept"); }
  void ForwardToUserList() override { Note("user list"); }
  void OnOpenManagementPage(const std::wstring&, const std::wstring&, const std::wstring&) override { Note("page"); }
  void SetOwnCompanySupports(const std::vector<std::wstring>&) override { Note("own supports"); }
  void SetParentCompanySupports(const std::vector<std::wstring>&) override { Note("parent supports"); }

 private:
  // Returns true so that Init can pass it on as its own success.
  bool Note(const std::string& event) {
    m_journal.events.push_back(event);
    return true;
  }
  UIJournal& m_journal;
};

// Counts the copies a relogin asks for and does not call the base's StartReloginCopy, so no second
// program is started by a test.
class ReloginHub : public CZTSupportContainer {
 public:
  using CZTSupportContainer::CZTSupportContainer;
  int copiesStarted = 0;

 protected:
  void StartReloginCopy() override { ++copiesStarted; }
};

// "aGVsbG8=" style items: the texts of the login reply are base64.
std::string LoginReply(int items = 16) {
  // There are 17 texts, so items may be 0 to 17; the index is not checked. Item 1 comes back as
  // the Vendor of the service request, item 5 as the name Alice and item 11 as the picture date
  // 20260102030405.
  const std::vector<std::string> all = {"7001", "acme", "1", "QWNtZQ==", "MTI=", "QWxpY2U=", "", "", "5", "1",
                                        "0", "MjAyNi0wMS0wMiAwMzowNDowNQ==", "", "2", "1", "0", "extra"};
  // This head is 13 characters long, the number the cancel test cuts off to get at the items.
  std::string text = "APIResult;00;";
  for (int i = 0; i < items; ++i) text += all[static_cast<size_t>(i)] + ";";
  return text;
}

// uploads: item 0, whether chat records are uploaded.
std::string SettingsReply(bool uploads = false) {
  std::string text = "APIResult;00;";
  // Writes 21 items, the fewest the settings reader accepts. Without uploads the text goes
  // "0;1;1;" and so on, with uploads every item is "1".
  for (int i = 0; i < 21; ++i) text += (i == 0 && !uploads ? "0" : "1") + std::string(";");
  return text;
}

// randReply: the server-time request's reply (a text, or an object such as {"raw": ...}).
std::string Scenario(const std::string& loginReply, const std::string& services,
                     const std::string& settings = SettingsReply(), const Json::Value& randReply = "APIResult;R77;") {
  Json::Value routes(Json::arrayValue);
  auto route = [&](const std::string& path, const Json::Value& reply) {
    Json::Value r;
    r["path"] = "/vmt2016/ztapi/" + path;
    r["reply"] = reply;
    routes.append(r);
  };
  // One route serves two requests, the token before the login and the server's time, so a changed
  // randReply reaches both.
  route("getrand.php", randReply);
  route("login_v3_7_2.php", loginReply);
  route("getSupportSetting_v5_1.php", settings);
  route("GetTechServiceInfo_v3_3.php", services);
  Json::Value scenario;
  // Paths without a route, such as UploadChatRecord.php and OnSupportorQuit.php, get this success
  // without items.
  scenario["default"] = "APIResult;00;";
  scenario["routes"] = routes;
  return Json::writeString(Json::StreamWriterBuilder(), scenario);
}

// Covers sorting, a tie and a skip at once: prices 3, 1 and 3 must come out as s2, s1, s3, and
// "bad item" lacks the three fields.
const std::string kServices = "APIResult;00;s1,QQ==,3;s2,Qg==,1;bad item;s3,Qw==,3;";

}  // namespace

// Runs a real hub against local servers, with a virtual clock and a recording user interface. Hub,
// web server and journal are new for each test, while the tunnel service, the configuration, the
// registry and the server clock belong to the process and are put back in SetUp and TearDown. Set
// m_randReply, m_customServer, the vendor and the end-record marks before StartHub, which starts
// the hub with them.
class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = ProgramFolder();
    ASSERT_TRUE(PrepareProgramFolder(m_app));
    // The configuration is a singleton, and the failover test leaves the address of its refusing
    // server in it.
    CZTConfig::GetInstance().SetApiServer(L"");
    ForgetInstalledVendor();
    // The tunnel library reads the service's address once per process: one service for all,
    // stopped when the process ends.
    if (!s_tunnel) {
      // A function-local static lives until the process ends, beyond the fixture that happened to
      // create it.
      static ts::TunnelService tunnel;
      s_tunnel = &tunnel;
      ASSERT_TRUE(s_tunnel->Start());
      // Has to be set before the first hub uses the tunnel library, because a later change would
      // not be noticed.
      setenv("NATLINK_SERVICE", s_tunnel->address().c_str(), 1);
    }
    // The test of the silent tunnel stops the service. It must come back on its old port, since
    // the library keeps the address it read first.
    ASSERT_TRUE(s_tunnel->running() || s_tunnel->Start({}, s_tunnel->port()));
  }
  void TearDown() override {
    // Tests that loop over several hubs have already reset the pointer, so it can be null here.
    if (m_hub) m_hub->Shutdown();
    m_hub.reset();
    // The server clock is static, and a time learned in one test would still count as known in the
    // next.
    ZTServerClock::Clear();
    ForgetInstalledVendor();
  }

  // The registry outlives a test: a vendor a case installs must not reach the cases after it,
  // in this fixture or any other of the process.
  static void ForgetInstalledVendor() {
    HKEY product = nullptr;
    // If the key does not exist there is nothing to forget. The result of the deletion is not
    // checked, because in most tests the value was never written.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\zanthe\\vmt\\agentdesk", 0, KEY_SET_VALUE, &product) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(product, L"vendor");
      RegCloseKey(product);
    }
  }

  void StartHub(const std::string& loginReply = LoginReply(), const std::string& services = kServices,
                const std::string& settings = SettingsReply()) {
    // A folder of its own per server: its record and port files start empty.
    m_web = std::make_unique<ts::WebApiServer>(Folder("web"));
    // The server must be running before its host is handed to the hub below. Assigning m_web also
    // destroys the server of an earlier round, so that round's hub should be gone by then.
    ASSERT_TRUE(m_web->Start(Scenario(loginReply, services, settings, m_randReply)));
    m_hub = std::make_unique<ReloginHub>(&m_clock);
    m_hub->SetSessionWindows(&m_windows);
    m_hub->SetBuiltInApiHost(Utf8ToWide(m_web->host()));
    // The same server then plays the customer's own one too; the tests tell the two apart by the
    // request path.
    if (m_customServer) m_hub->SetCustomServerHost(Utf8ToWide(m_web->host()));
    // Given before Start, so that "init" is the first event in the journal.
    m_hub->SetUI(std::make_unique<RecordingUI>(m_ui));
    ASSERT_TRUE(m_hub->Start(GetModuleHandleW(nullptr)));
    // The tests expect these published states: 1 after the start, 2 signed in, 3 during a relogin,
    // 4 after a failed or refused login, 5 when the tunnel login fails.
    EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 1);
  }

  // Handles the waiting window messages of this thread before each look at the condition, so the
  // hub's message handlers run on the test's thread and inside this call. The timeout is real
  // time; the virtual clock moves only when a test advances it.
  bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 30s) {
    return ts::WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessage hands out WM_QUIT like any other message, so the loop must note it
            // itself. The flag stays set until a test clears it.
            if (msg.message == WM_QUIT) m_quit = true;
            DispatchMessageW(&msg);
          }
          return cond();
        },
        timeout, 1ms);
  }
  std::string Folder(const std::string& name) {
    // The counter is shared by all tests of the process, so a name such as web1 is not used twice.
    // AGENTDESK_DRIVE_ROOT must be set, as a null pointer cannot become a string.
    return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name + std::to_string(++s_folders);
  }
  bool Requested(const std::string& path) {
    // Looks only at paths under the vendor's API folder; requests to the customer's server have to
    // be compared by their full path.
    for (const Json::Value& request : m_web->Requests())
      if (request["path"].asString() == "/vmt2016/ztapi/" + path) return true;
    return false;
  }
  int RequestCount(const std::string& path) {
    int count = 0;
    for (const Json::Value& request : m_web->Requests()) count += request["path"].asString() == "/vmt2016/ztapi/" + path;
    return count;
  }
  // Returns once the tunnel login has succeeded. The journal must hold no earlier "tunnel ok",
  // because a count of 2 would never match. A failed ASSERT leaves only this helper, and the
  // calling test carries on.
  void SignIn() {
    m_hub->Login(L"alice", L"secret");
    ASSERT_TRUE(Pump([&] { return m_ui.Count("tunnel ok") == 1; })) << ::testing::PrintToString(m_ui.events) << Log();
  }
  std::string Log() const { return ProgramLogs(m_app); }

  VirtualClock m_clock;
  static ts::TunnelService* s_tunnel;
  std::unique_ptr<ts::WebApiServer> m_web;
  static inline int s_folders = 0;
  RecordingWindows m_windows;
  UIJournal m_ui;
  // Declared after the clock, the windows and the journal it points to, so that it is destroyed
  // before them.
  std::unique_ptr<ReloginHub> m_hub;
  std::string m_app;
  bool m_quit = false;
  bool m_customServer = false;  // the web API server also serves as the customer's own
  Json::Value m_randReply = "APIResult;R77;";
};

ts::TunnelService* SignInTest::s_tunnel = nullptr;

TEST_F(SignInTest, LoginSignsInOnTheWebThenToTheTunnelAndPublishesTheState) {
  StartHub();
  SignIn();
  EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 2);
  EXPECT_EQ(ReadLoginName(), L"alice");
  // The account is neither the typed name nor part of any web reply here. The chat tests store
  // their lines under it, as the catch-up looks for this account.
  EXPECT_EQ(m_hub->GetSelf().GetAccount(), L"f00000001");
  EXPECT_EQ(CZTConfig::GetInstance().GetUniqueId(), L"f00000001");
  EXPECT_EQ(m_hub->GetSelf().real_name, L"Alice");
  EXPECT_EQ(m_hub->GetSelf().picture_date, L"20260102030405");
  EXPECT_EQ(m_hub->GetTunnelState(), 1);
  // Comparing the whole list proves the order and that nothing came twice: the main dialog opens
  // on the web login, before the tunnel has answered.
  EXPECT_EQ(m_ui.events, (std::vector<std::string>{"init", "main dialog", "tunnel ok"}));
  // Sorted by price, equal prices in their arrival order; the malformed item skipped.
  std::vector<std::wstring> ids;
  for (const auto& service : m_hub->GetServices()) ids.push_back(service.id);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"s2", L"s1", L"s3"}));
  EXPECT_EQ(m_hub->GetServices()[0].name, L"B");
  EXPECT_EQ(RequestCount("GetTechServiceInfo_v3_3.php"), 1);
  for (const Json::Value& request : m_web->Requests()) {
    if (request["path"].asString() != "/vmt2016/ztapi/GetTechServiceInfo_v3_3.php") continue;
    // The vendor is item 1 of the login reply, so this request can only be built after that reply
    // was read.
    EXPECT_NE(request["query"].asString().find("Vendor=acme"), std::string::npos) << request["query"];
  }
}

TEST_F(SignInTest, TheSignInSendsTheChatLinesNewerThanTheLastOneTheServerTook) {
  {
    // The inner scope closes the record before the hub is started.
    CZTChatRecord seed;
    std::wstring error;
    ASSERT_TRUE(seed.Open(error)) << WideToUtf8(error);
    struct Line {
      const wchar_t* peer;
      double time;
      const wchar_t* text;
    } lines[] = {{L"123456789", 46000.10, L"taken before"},
                 {L"123456789", 46000.20, L"newer one"},
                 {L"987654321", 46000.25, L"another customer"},
                 {L"123456789", 46000.30, L"newest"}};
    for (const Line& line : lines)
      ASSERT_TRUE(seed.AddRecord(L"f00000001", line.peer, 1, line.time, line.text, L"", {}, L"", L""));
  }
  // The mark is the peer and the time with six decimals. For 123456789 after 46000.15 the lines at
  // 46000.20 and 46000.30 remain; 46000.10 is older and 46000.25 belongs to another peer.
  CZTConfig::GetInstance().SetEndRecordDatetime(L"123456789_46000.150000");
  // Uploads must be switched on in the settings, otherwise the sign-in does no catch-up.
  StartHub(LoginReply(), kServices, SettingsReply(true));
  SignIn();
  ASSERT_TRUE(Pump([&] { return Requested("UploadChatRecord.php"); })) << Log();
  // The server's reply moves the mark to the last line it took.
  ASSERT_TRUE(Pump([&] { return CZTConfig::GetInstance().GetEndRecordDatetime() == L"123456789_46000.300000"; }))
      << WideToUtf8(CZTConfig::GetInstance().GetEndRecordDatetime());
  EXPECT_EQ(RequestCount("UploadChatRecord.php"), 1) << "after both sign-in replies, once";
  for (const Json::Value& request : m_web->Requests()) {
    if (request["path"].asString() != "/vmt2016/ztapi/UploadChatRecord.php") continue;
    // The two lines travel in one body, oldest first, joined by an encoded line feed.
    EXPECT_EQ(request["body"].asString(), "ChatRecord=newer+one%0Anewest") << request;
  }
}

TEST_F(SignInTest, TheSignInSetsTheServerClockFromTheServersDate) {
  const std::time_t fixed = 784887151;  // 1994-11-15 08:12:31 UTC
  std::tm local{};
  localtime_r(&fixed, &local);
  // Dates are days with a fraction, and Unix time 0 is day 25569. The 784887151 seconds are 9084
  // days and 29551 seconds, so in UTC this gives about 34653.342; the local offset is added
  // because the clock is compared in local time.
  const double fixedDate = 25569.0 + (static_cast<double>(fixed) + static_cast<double>(local.tm_gmtoff)) / 86400.0;
  struct Case {
    const char* name;
    bool uploads;    // the catch-up, and with it the time request, runs only with uploads
    const char* raw;  // the getrand reply
    bool known;
  } cases[] = {
      {"dated reply", true, "HTTP/1.0 200 OK\r\nDate: Tue, 15 Nov 1994 08:12:31 GMT\r\n\r\nAPIResult;R1;", true},
      {"no Date header", true, "HTTP/1.0 200 OK\r\n\r\nAPIResult;R1;", false},
      {"no uploads", false, "HTTP/1.0 200 OK\r\nDate: Tue, 15 Nov 1994 08:12:31 GMT\r\n\r\nAPIResult;R1;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the time from the dated case would still be known in the two cases that expect
    // none.
    ZTServerClock::Clear();
    m_randReply = Json::Value(Json::objectValue);
    // A raw reply replaces the whole response including its headers, which lets a case leave out
    // the Date.
    m_randReply["raw"] = c.raw;
    StartHub(LoginReply(), kServices, SettingsReply(c.uploads));
    // Done after StartHub, so the "init" event is dropped as well, and SignIn counts "tunnel ok"
    // from zero again.
    m_ui = UIJournal();  // a fresh user interface for each sign-in
    SignIn();
    // The token comes from getrand.php too, over the web client's HTTP/1.0; the time request is
    // the HTTP/1.1 one of the platform's HTTP helper.
    bool timeRequested = false;
    for (const Json::Value& request : m_web->Requests()) {
      timeRequested |= request["path"].asString() == "/vmt2016/ztapi/getrand.php" &&
                       request["version"].asString() == "HTTP/1.1";
    }
    EXPECT_EQ(timeRequested, c.uploads);
    EXPECT_EQ(ZTServerClock::IsKnown(), c.known);
    if (c.known) {
      m_clock.Advance(60000);  // a minute later by the hub's clock
      // A minute is 60/86400, about 0.000694 of a day. The tolerance of 1e-6 day is under a tenth
      // of a second, so a clock that stood still would fail.
      EXPECT_NEAR(ZTServerClock::Now(m_clock.Now()), fixedDate + 60.0 / 86400.0, 1e-6);
      EXPECT_NE(Log().find("get server time success"), std::string::npos);
    } else if (c.uploads) {
      EXPECT_NE(Log().find("get server time fail"), std::string::npos);
    }
    m_hub->Shutdown();
    m_hub.reset();
  }
}

TEST_F(SignInTest, ForTheCustomerServerVendorTheCatchUpGoesToTheCustomersOwnServer) {
  // Written before StartHub so that the hub finds the vendor from its start; TearDown removes it.
  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, L"Software\\zanthe\\vmt\\agentdesk", L"vendor", L"ambervale"));
  {
    CZTChatRecord seed;
    std::wstring error;
    ASSERT_TRUE(seed.Open(error)) << WideToUtf8(error);
    ASSERT_TRUE(seed.AddRecord(L"f00000001", L"123456789", 1, 46000.10, L"taken before", L"", {}, L"", L""));
    ASSERT_TRUE(seed.AddRecord(L"f00000001", L"123456789", 2, 46000.30, L"newest", L"", {}, L"", L""));
  }
  // The customer server's mark carries the customer's own id between peer and time, and that id is
  // what the upload later sends as UserCustomInfo.
  CZTConfig::GetInstance().SetCustomEndRecordDatetime(L"123456789_crm-7_46000.150000");
  // Older than both lines on purpose: an upload by the ordinary route would find something to send
  // and move this mark, which the last check would notice.
  CZTConfig::GetInstance().SetEndRecordDatetime(L"123456789_46000.050000");
  m_customServer = true;
  StartHub(LoginReply(), kServices, SettingsReply(true));
  SignIn();
  const std::string path = "/onlineedu/api/record/m_uploadChatRecord.html";
  // Waits for the mark and not for the request, since the mark moves only after the reply has been
  // handled.
  ASSERT_TRUE(Pump([&] { return CZTConfig::GetInstance().GetCustomEndRecordDatetime() == L"123456789_crm-7_46000.300000"; }))
      << WideToUtf8(CZTConfig::GetInstance().GetCustomEndRecordDatetime()) << Log();
  int uploads = 0;
  for (const Json::Value& request : m_web->Requests()) {
    if (request["path"].asString() != path) continue;
    ++uploads;
    const std::string query = request["query"].asString();
    EXPECT_NE(query.find("PeerId=123456789"), std::string::npos) << query;
    // The hyphen of crm-7 is percent-encoded in the query.
    EXPECT_NE(query.find("UserCustomInfo=crm%2D7"), std::string::npos) << query;
    EXPECT_NE(query.find("Account=f00000001"), std::string::npos) << query;
    EXPECT_EQ(request["body"].asString(), "ChatRecord=newest");
  }
  EXPECT_EQ(uploads, 1);
  EXPECT_FALSE(Requested("UploadChatRecord.php")) << "the vendor's server gets nothing";
  EXPECT_EQ(CZTConfig::GetInstance().GetEndRecordDatetime(), L"123456789_46000.050000");
}

// At a session's end the customer-server vendor's chat lines since the start, and its problem
// record, go to the customer's own server; the confirmed lines move the customer server's mark.
TEST_F(SignInTest, ForTheCustomerServerVendorASessionsRecordsGoToTheCustomersOwnServer) {
  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, L"Software\\zanthe\\vmt\\agentdesk", L"vendor", L"ambervale"));
  m_customServer = true;
  // Uploads are off, so no catch-up runs at sign-in and every upload seen comes from the calls
  // below.
  StartHub(LoginReply(), kServices, SettingsReply(false));
  SignIn();
  {
    // The lines are stored after the sign-in, as they would be during a session.
    CZTChatRecord seed;
    std::wstring error;
    ASSERT_TRUE(seed.Open(error)) << WideToUtf8(error);
    ASSERT_TRUE(seed.AddRecord(L"f00000001", L"123456789", 1, 46000.10, L"before the session", L"", {}, L"", L""));
    ASSERT_TRUE(seed.AddRecord(L"f00000001", L"123456789", 2, 46000.30, L"in the session", L"", {}, L"", L""));
  }
  m_hub->UploadChatRecord("123456789", L"crm-9", 1.0);  // a start of 1 sends nothing
  // With a start of 46000.20 the line at 46000.10 stays behind and only the one at 46000.30 is
  // sent.
  m_hub->UploadChatRecord("123456789", L"crm-9", 46000.20);
  m_hub->UploadProblemRecord(L"crm-9", L"2026-01-01 10:00:00", L"2026-01-01 10:30:00", L"no sound", L"S-9");
  // Searching with rfind from position 0 is a test for the beginning of the text, so the time in
  // the mark is left open.
  ASSERT_TRUE(Pump([&] { return CZTConfig::GetInstance().GetCustomEndRecordDatetime().rfind(L"123456789_crm-9_", 0) == 0; }))
      << WideToUtf8(CZTConfig::GetInstance().GetCustomEndRecordDatetime()) << Log();
  int chats = 0, problems = 0;
  ASSERT_TRUE(Pump([&] {
    // Each poll counts the complete request list again, so the counters must start from zero;
    // otherwise one request would soon count as many.
    chats = problems = 0;
    for (const Json::Value& request : m_web->Requests()) {
      const std::string path = request["path"].asString();
      if (path == "/onlineedu/api/record/m_uploadChatRecord.html") {
        ++chats;
        EXPECT_EQ(request["body"].asString(), "ChatRecord=in+the+session");
        EXPECT_NE(request["query"].asString().find("UserCustomInfo=crm%2D9"), std::string::npos);
      }
      if (path == "/onlineedu/api/record/m_uploadPrombleRecord.html") {
        ++problems;
        EXPECT_NE(request["query"].asString().find("SessionId=S%2D9"), std::string::npos) << request["query"].asString();
      }
    }
    return chats == 1 && problems == 1;
  })) << chats << " " << problems;
  EXPECT_FALSE(Requested("UploadChatRecord.php")) << "the vendor's server gets nothing";
}

TEST_F(SignInTest, ExitLogsOutOnTheWebAndEndsWithoutTheExitTimer) {
  StartHub();
  SignIn();
  m_hub->RequestExit(false);
  // The clock stands still: only the logout's reply can end the exit.
  ASSERT_TRUE(Pump([&] { return m_quit; })) << ::testing::PrintToString(m_ui.events);
  EXPECT_TRUE(Requested("OnSupportorQuit.php"));
  EXPECT_GE(m_ui.Count("close dialogs"), 1);
  // The hub is not reset here, so TearDown calls Shutdown a second time. Shutdown has to stand
  // being repeated.
  m_hub->Shutdown();
  EXPECT_EQ(m_ui.Count("release"), 1);
  // The published login name must be emptied when the agent leaves.
  EXPECT_EQ(ReadLoginName(), L"");
}

TEST_F(SignInTest, FailuresReachTheUserInterfaceOnceWithTheirReason) {
  struct Case {
    const char* name;
    std::string loginReply;
    std::wstring message;
  };
  // A refusal shows the first item of the server's reply, so of "locked" and "until tomorrow" only
  // "locked" appears. Without a usable reason the hub shows a text of its own, one for a reply
  // that is too short and another for an answer that is no API reply.
  const std::vector<Case> cases = {
      {"refused with the server's reason", "APIResult;01;wrong password;", L"wrong password"},
      {"refused with several items", "APIResult;02;locked;until tomorrow;", L"locked"},
      {"reply of 15 items", LoginReply(15), L"登录失败，请重新登录"},
      {"not a reply of the web API", "<html>busy</html>", L"登录失败(不能连接服务器，请检查网络)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ui = UIJournal();
    StartHub(c.loginReply);
    m_hub->Login(L"alice", L"secret");
    ASSERT_TRUE(Pump([&] { return m_ui.Count("login failed") == 1; })) << ::testing::PrintToString(m_ui.events);
    // The failure can be reported while other requests of this sign-in are still on their way;
    // they should arrive before the hub and the server are taken down.
    ASSERT_TRUE(Pump([&] { return m_web->Requests().size() >= 3; }));
    EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 4);
    ASSERT_FALSE(m_ui.messages.empty());
    EXPECT_EQ(m_ui.messages[0], c.message);
    EXPECT_EQ(m_ui.Count("main dialog"), 0);
    // The hub goes first, so that it does not see its server disappear while still running.
    m_hub->Shutdown();
    m_hub.reset();
    m_web->Stop();
  }
}

TEST_F(SignInTest, ARefusedApiServerFailsOverToTheBuiltInHost) {
  ts::WebApiServer refused(Folder("refused"));
  ASSERT_TRUE(refused.Start("{}", "refuse"));
  // The configured address is tried before the built-in one, so it must be in place before the hub
  // starts.
  CZTConfig::GetInstance().SetApiServer(Utf8ToWide(refused.host()));
  StartHub();
  SignIn();
  // Requested reads the record of m_web, the built-in host, so this shows where the login finally
  // arrived.
  EXPECT_TRUE(Requested("login_v3_7_2.php"));
  EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 2);
}

TEST_F(SignInTest, ATunnelThatNeverAnswersFailsTheLoginOnce) {
  StartHub();
  // Stopped only now because SetUp insists on a running service; the next SetUp starts it again.
  s_tunnel->Stop();
  m_hub->Login(L"alice", L"secret");
  // The web login must be through first. Only then is the tunnel login waiting, and advancing the
  // clock earlier would find no timer to run out.
  ASSERT_TRUE(Pump([&] { return m_ui.Count("main dialog") == 1; }));
  m_clock.Advance(kTunnelLoginTimerMs);
  ASSERT_TRUE(Pump([&] { return m_ui.Count("tunnel failed") == 1; })) << ::testing::PrintToString(m_ui.events);
  EXPECT_FALSE(m_clock.Runs(m_hub->GetWindowHandle(), kTunnelLoginTimerId)) << "no second failure can follow";
  EXPECT_EQ(m_ui.Count("tunnel failed"), 1);
  EXPECT_EQ(m_ui.Count("tunnel ok"), 0);
  EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 5);
}

TEST_F(SignInTest, ALoginNameTooLongForTheSharedBlockIsRefusedNotCut) {
  StartHub();
  // One unit over the limit is the smallest name that has to be refused.
  m_hub->Login(std::wstring(kMaxLoginNameUnits + 1, L'a'), L"secret");
  // There is no Pump before this check, so the refusal must happen inside Login itself.
  EXPECT_EQ(m_ui.Count("login failed"), 1);
  EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 4);
  EXPECT_FALSE(Requested("login_v3_7_2.php"));
}

TEST_F(SignInTest, ReloginPublishesItsStateStartsTheCopyForReasonFiveAndExits) {
  for (int reason : {5, 1}) {
    SCOPED_TRACE(reason);
    m_ui = UIJournal();
    // The first round ends with the flag set; left that way, the wait for the exit in the second
    // round would pass at once.
    m_quit = false;
    StartHub();
    SignIn();
    m_hub->Relogin(reason);
    // Checked without pumping: the state and the copy must both be in place when Relogin returns,
    // before the exit goes on.
    EXPECT_EQ(CZTConfig::GetInstance().GetPeerState(true), 3);
    EXPECT_EQ(m_hub->copiesStarted, reason == 5 ? 1 : 0);
    ASSERT_TRUE(Pump([&] { return m_quit; }));
    m_hub->Shutdown();
    m_hub.reset();
    m_web->Stop();
  }
}

TEST_F(SignInTest, CancelLoginMakesTheRepliesOfThatSignInHarmless) {
  StartHub();
  m_hub->Login(L"alice", L"secret");
  // No message is handled between Login and this call, so no reply of the sign-in can have been
  // processed yet.
  m_hub->CancelLogin();
  // Replies of the cancelled sign-in, delivered as the web client would.
  ZTWebItems login = webreply::SplitItems(LoginReply().substr(13));
  // The replies are complete and valid ones, so only the cancellation can keep the main dialog
  // from opening.
  m_hub->OnWebLogin(true, 1, login);
  m_hub->OnSupportSetting(true, webreply::SplitItems(SettingsReply().substr(13)));
  m_hub->OnServiceList(true, 1, {L"s1,QQ==,3"});
  EXPECT_EQ(m_ui.Count("main dialog"), 0);
  EXPECT_EQ(m_ui.Count("login failed"), 0);
  // A login reply that was acted upon would have led to this request for the service types.
  EXPECT_FALSE(Requested("GetTechServiceInfo_v3_3.php"));
}

}  // namespace session_test
