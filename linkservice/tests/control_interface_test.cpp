// The control interface over loopback: the service object runs in this process with test
// clocks, the requests come from curl processes, the launcher and the client stand-in are real
// programs in a private program folder.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>

#include "foundation/CZTConfigIni.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/login_name_block.h"
#include "link_fixture.h"
#include "linkservice/api_handlers.h"
#include "linkservice/session_key.h"

namespace {

using linktest::Curl;
using linktest::HttpAnswer;
using linktest::QueryValue;

// The exact text of an answer, with its three-blank indent and final line break, so a comparison
// with it also pins the layout.
std::string Reply(const std::string& code, const std::string& message) {
  return "{\n   \"errorcode\" : \"" + code + "\",\n   \"message\" : \"" + message + "\"\n}\n";
}

// Searches the text instead of parsing it, so it also works inside a callback wrapper. An answer
// without a code comes back whole in the result, where a failed comparison shows it.
std::string CodeOf(const HttpAnswer& answer) {
  const size_t at = answer.body.find("\"errorcode\" : \"");
  if (at == std::string::npos) return "<no code: " + answer.body + ">";
  // 15 is the length of the searched text, including the quote that opens the value.
  const size_t begin = at + 15;
  return answer.body.substr(begin, answer.body.find('"', begin) - begin);
}

// Runs each test against a fresh service with the client's state, the support mode and the login
// name emptied first. The two items are emptied again afterwards, so that what one test sets does
// not decide the answers of the next.
class ControlInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 means that the service did not report listening in time. A fatal failure in SetUp
    // keeps the test body from running.
    ASSERT_NE(host.port(), 0);
    SetState("");
    SetMode("");
    PublishLoginName(L"");
  }
  void TearDown() override {
    SetState("");
    SetMode("");
    // The program folder has blanks: every program the service started was the one it named.
    EXPECT_FALSE(folder.RanAnUnquotedProgram()) << folder.Recorded();
  }

  void SetState(const std::string& json) { SetItem("AgentdeskState", json); }
  void SetMode(const std::string& mode) { SetItem("SupportMode", mode); }
  // Empty text clears the item instead of storing an empty value. A failed ASSERT leaves just this
  // helper: the failure is recorded, but the calling test goes on.
  void SetItem(const char* name, const std::string& value) {
    CZTExternalConfigItem* item = m_items.FindItem(name);
    ASSERT_NE(item, nullptr);
    std::string error;
    if (value.empty()) {
      item->Clear();
    } else {
      ASSERT_TRUE(item->SetValue(value, error)) << error;
    }
  }

  // The start parameters as the page sends them.
  static std::string ImParam(const std::string& action, const std::string& user, const std::string& extra = "") {
    // The parts are pasted in unescaped, so extra must bring its own leading comma and be valid
    // JSON.
    return Base64Encode("{\"action\":\"" + action + "\",\"username\":\"" + user + "\"" + extra + "}");
  }
  // Made from the host's test clock, the one the service is given, so the code does not depend on
  // the time of the test run.
  std::string AuthCode(const std::string& user) { return MakeAuthCode(MakeSessionKey(host.Now()), user); }
  std::string Path(const std::string& path, const std::string& authcode, const std::string& imparam) {
    // imparam is escaped because a bare "+" of the base64 text would be read as a blank. The
    // authcodes used here are hex digits or empty and need no escaping.
    return path + "?authcode=" + authcode + "&imparam=" + QueryValue(imparam);
  }
  HttpAnswer Request(const std::string& path, const std::string& authcode, const std::string& imparam,
                     const std::vector<std::string>& options = {}, int runAs = -1) {
    return Curl(host.url(Path(path, authcode, imparam)), options, runAs);
  }
  // A request that passes every check of the parameters and the authcode.
  HttpAnswer Valid(const std::string& path, const std::string& action, const std::string& user = "alice",
                   const std::string& extra = "", int runAs = -1) {
    return Request(path, AuthCode(user), ImParam(action, user, extra), {}, runAs);
  }
  // Uses the real date and not the test clock, because WriteServiceLog asks GetLocalTime itself.
  std::string Log() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "/LOG/%04d-%02d-%02d Linkservice.log", now.wYear, now.wMonth, now.wDay);
    return testing_support::ReadFile(folder.native() + name);
  }
  size_t Starts() {
    const std::string record = folder.Recorded();
    size_t count = 0;
    // The step by one moves past the start of the match just counted; without it the search would
    // find the same place for ever.
    for (size_t at = 0; (at = record.find("started", at)) != std::string::npos; ++at) ++count;
    return count;
  }

  // The order of these members matters: the folder is constructed first and redirects the program
  // folder before the service starts. Destruction runs the other way, so the service has stopped
  // before the folder object goes.
  linktest::ProgramFolder folder;
  linktest::ServiceHost host;
  CZTExternalConfig m_items;
};

// The user id curl runs under where a test needs a caller other than the service's own user.
constexpr int kNobody = 65534;
// Nine digits pass; ParameterAndAuthCodeChecks sends eight and ten, and both are refused.
const char* kRemoteExtra = R"(,"uniqueid":"123456789")";

TEST_F(ControlInterfaceTest, SessionKeyIsTheStyledDocumentWithOrWithoutCallback) {
  const std::string key = MakeSessionKey(host.Now());
  HttpAnswer plain = Curl(host.url("/apigetsessionkey"));
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.reason, "Client");
  EXPECT_EQ(plain.body, Reply("200", key));
  EXPECT_EQ(plain.headers["content-type"], "application/json; charset=utf-8");

  HttpAnswer wrapped = Curl(host.url("/apigetsessionkey?jsoncallback=jQuery_1.cb"));
  EXPECT_EQ(wrapped.body, "jQuery_1.cb(" + Reply("200", key) + ")");
  EXPECT_EQ(wrapped.headers["content-type"], "application/javascript; charset=utf-8");

  // The path is matched exactly: other letter case or a closing slash finds no method.
  for (const char* other : {"/APIGETSESSIONKEY", "/apigetsessionkey/", "/"}) {
    EXPECT_EQ(Curl(host.url(other)).body, Reply("1", "Un-implemented methods!")) << other;
  }
}

// Sends requests with a faulty parameter or authcode and compares the whole answer. The row with
// the empty user name carries alice's code, which would not match either; "invalid param"
// therefore shows that the parameters are judged before the authcode. The last row shows that the
// letter case of the user name counts in the hash.
TEST_F(ControlInterfaceTest, ParameterAndAuthCodeChecks) {
  const std::string code = AuthCode("alice");
  struct Case {
    const char* path;
    std::string authcode;
    std::string imparam;
    std::string expected;
  } cases[] = {
      {"/apistartclient", code, ImParam("Login", "alice"),
       Reply("403", "empty authcode or username, or invalid action")},
      {"/apistartclient", "", ImParam("login", "alice"), Reply("403", "empty authcode or username, or invalid action")},
      {"/apistartremote", code, ImParam("remote", "alice", R"(,"uniqueid":"12345678")"), Reply("403", "invalid param")},
      {"/apistartremote", code, ImParam("remote", "alice", R"(,"uniqueid":"1234567890")"), Reply("403", "invalid param")},
      {"/apilogout", code, ImParam("logout", ""), Reply("403", "invalid param")},
      {"/apiquerystate", code, "", Reply("500", "parse param fail")},
      {"/apilogout", code, Base64Encode("{oops"), Reply("500", "parse param fail")},
      {"/apistartclient", AuthCode("bob"), ImParam("login", "alice"), Reply("403", "invalid authcode!")},
      {"/apiquerystate", AuthCode("Alice"), ImParam("query", "alice"), Reply("403", "invalid authcode!")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Request(c.path, c.authcode, c.imparam).body, c.expected) << c.path << " " << c.imparam;
  }
  // The log may show four characters and the length, 32 for an MD5 in hex. The next check makes
  // sure that the whole code is not there as well.
  EXPECT_NE(Log().find("Login:invalid session key [" + AuthCode("bob").substr(0, 4) + "***(32)]"), std::string::npos);
  EXPECT_EQ(Log().find(AuthCode("bob")), std::string::npos) << "the authcode is logged in the clear";
  EXPECT_EQ(Starts(), 0u);
}

// Takes a running client through its states and login names and checks which code each gives. The
// steps build on each other: the state and mode of the last row stay set for the log-out that
// follows the loop, and the final count of starts covers the whole test.
TEST_F(ControlInterfaceTest, AnswersFromTheClientsState) {
  testing_support::ChildProcess client;
  ASSERT_TRUE(folder.StartClient(client));
  const struct {
    const char* state;
    const char* mode;
    const char* path;
    const char* action;
    const char* extra;
    const char* code;
  } cases[] = {
      {R"({"PID":"1","State":"3"})", "normal", "/apistartclient", "login", "", "803"},
      {R"({"PID":"1","State":"7"})", "normal", "/apistartclient", "login", "", "804"},
      {R"({"PID":"1","State":"6"})", "normal", "/apistartremote", "remote", kRemoteExtra, "805"},
      {R"({"PID":"1","State":"3"})", "normal", "/apilogout", "logout", "", "200"},
      {R"({"PID":"1","State":"4"})", "normal", "/apilogout", "logout", "", "806"},
      // Plug-in mode hands the client to procreaper, which is not in the program folder here.
      {R"({"PID":"1","State":"4"})", "plugin", "/apilogout", "logout", "", "807"},
  };
  for (const auto& c : cases) {
    SetState(c.state);
    SetMode(c.mode);
    // Ten seconds a row is more than the 5500 ms the gate for remote starts asks for, so the code
    // comes from the state and not from the spacing of the requests.
    host.tick += 10000;
    EXPECT_EQ(CodeOf(Valid(c.path, c.action, "alice", c.extra)), c.code) << c.state << " " << c.path;
  }
  // With procreaper beside the service (the stand-in again, ending at once) the log-out starts it.
  testing_support::WriteFile(folder.native() + "/procreaper",
                             testing_support::ReadFile(folder.native() + "/agentdesk"));
  chmod((folder.native() + "/procreaper").c_str(), 0755);
  setenv("CLIENTSTUB_NO_WINDOW", "1", 1);
  // Mode and state are still those of the last row, which got 807 while procreaper was missing.
  EXPECT_EQ(Valid("/apilogout", "logout").body, Reply("200", "ok"));
  unsetenv("CLIENTSTUB_NO_WINDOW");
  // The program may write its record after the answer has arrived, so the record is polled.
  EXPECT_TRUE(testing_support::WaitFor(
      [&] {
        return folder.Recorded().find("started \"" + folder.windows() + "procreaper.exe\" agentdesk.exe") !=
               std::string::npos;
      },
      std::chrono::seconds(20)))
      << folder.Recorded();
  // With the state emptied, the login name decides: bob is logged in and alice asks, which gives
  // 801.
  SetState("");
  SetMode("");
  PublishLoginName(L"bob");
  EXPECT_EQ(CodeOf(Valid("/apistartclient", "login")), "801");
  EXPECT_NE(Log().find("Login:program login by [bob], request [alice]"), std::string::npos);
  PublishLoginName(L"alice");
  EXPECT_EQ(Valid("/apistartclient", "login").body, Reply("200", "ok"));  // already logged in: nothing started
  // The state is a JSON document carried as text inside "message", so its quotes and line breaks
  // arrive escaped once; the C++ literal escapes them a second time.
  EXPECT_EQ(Valid("/apiquerystate", "query").body,
            Reply("200", "{\\n   \\\"mode\\\" : \\\"normal\\\",\\n   \\\"state\\\" : \\\"\\\",\\n   "
                         "\\\"username\\\" : \\\"alice\\\"\\n}\\n"));
  // The client runs in another logon session than the caller.
  EXPECT_EQ(CodeOf(Valid("/apistartclient", "login", "alice", "", kNobody)), "800");
  EXPECT_EQ(Starts(), 2u);  // the client stand-in itself and procreaper
}

TEST_F(ControlInterfaceTest, WithoutTheClient) {
  // A query has nothing to report without a client and gets 808, whereas a log-out counts as done.
  EXPECT_EQ(Valid("/apiquerystate", "query").body, Reply("808", "not running"));
  EXPECT_EQ(Valid("/apilogout", "logout").body, Reply("200", "ok"));
  EXPECT_EQ(Starts(), 0u);
}

TEST_F(ControlInterfaceTest, StartLinkReachesTheRunningClientAsCopyData) {
  testing_support::ChildProcess client;
  ASSERT_TRUE(folder.StartClient(client));
  const std::string imparam = ImParam("login", "alice", R"(,"usertoken":"s3cr3t+/x")");
  HttpAnswer answer = Request("/apistartclient", AuthCode("alice"), imparam);
  EXPECT_EQ(answer.body, Reply("200", "ok"));
  const std::string link = "-URL=\"zidevereve://imparam=" + imparam + "\"";
  // The recorded byte count is one more than the link's length because the closing zero is sent
  // along; the zero then stands in the record before the line break.
  EXPECT_NE(folder.Recorded().find("2232 " + std::to_string(link.size() + 1) + " " + link + std::string(1, '\0') + "\n"),
            std::string::npos)
      << folder.Recorded();
}

// With no client running, the link goes to a newly started program instead of to a window, and in
// the same form.
TEST_F(ControlInterfaceTest, StartsTheClientWhenNoneRuns) {
  const std::string imparam = ImParam("login", "alice");
  HttpAnswer answer = Request("/apistartclient", AuthCode("alice"), imparam);
  EXPECT_EQ(answer.body, Reply("200", "ok"));
  EXPECT_NE(folder.Recorded().find("-URL=\"zidevereve://imparam=" + imparam + "\""), std::string::npos)
      << folder.Recorded();
  // Read without waiting: the answer is expected to come after the new client has its window.
  EXPECT_NE(folder.Recorded().find("window\n"), std::string::npos);
  // The stand-in stays; end it through its window so that the next test starts clean.
  HWND window = FindWindowW(L"_vmt_support_wnd_", nullptr);
  // Posted and not sent, so the test does not wait for the program to handle it.
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
}

// Walks the test clock along both edges of the 5500 ms gate. A request refused with 809 must not
// move the gate: the one at 5499 ms is refused, and yet the one a millisecond later gets through.
TEST_F(ControlInterfaceTest, RemoteGateCountsFromTheLastAuthenticatedRequest) {
  testing_support::ChildProcess client;
  ASSERT_TRUE(folder.StartClient(client));
  const DWORD first = host.tick;
  EXPECT_EQ(CodeOf(Valid("/apistartremote", "remote", "alice", kRemoteExtra)), "200");
  // One millisecond short of the gate.
  host.tick = first + 5499;
  EXPECT_EQ(Valid("/apistartremote", "remote", "alice", kRemoteExtra).body,
            Reply("809", "Request too frequently, wait 5s"));
  host.tick = first + 5500;
  // Passes the gate without the authcode: the gate stays where it was.
  EXPECT_EQ(CodeOf(Request("/apistartremote", "0123", ImParam("remote", "alice", kRemoteExtra))), "403");
  host.tick = first + 5501;
  // With the authcode, then refused by the client's state: the gate moves all the same.
  SetState(R"({"PID":"1","State":"6"})");
  EXPECT_EQ(CodeOf(Valid("/apistartremote", "remote", "alice", kRemoteExtra)), "805");
  SetState("");
  // Counted from the request at 5501, which was authenticated although it ended in 805. Had the
  // gate stayed at the first request, this one would pass.
  host.tick = first + 5501 + 5499;
  EXPECT_EQ(CodeOf(Valid("/apistartremote", "remote", "alice", kRemoteExtra)), "809");
  host.tick = first + 5501 + 5500;
  EXPECT_EQ(CodeOf(Valid("/apistartremote", "remote", "alice", kRemoteExtra)), "200");
  EXPECT_NE(Log().find("Start Remote too frequently"), std::string::npos);
}

TEST_F(ControlInterfaceTest, StartRequestsAreRateLimitedPerCaller) {
  testing_support::ChildProcess client;
  ASSERT_TRUE(folder.StartClient(client));
  // The steps of 100 ms must keep these starts within one window; the request after the last
  // permitted one then gets 809.
  for (size_t i = 0; i < kStartsPerWindow; ++i) {
    host.tick += 100;
    EXPECT_EQ(CodeOf(Valid("/apistartclient", "login")), "200") << i;
  }
  host.tick += 100;
  EXPECT_EQ(CodeOf(Valid("/apistartclient", "login")), "809");
  // A whole window later the earlier starts no longer count against the caller.
  host.tick += kStartWindowMs;
  EXPECT_EQ(CodeOf(Valid("/apistartclient", "login")), "200");
}

// Sends requests that differ from a proper one in the host, callback, parameters, page or source
// address. Each must get code 403 under HTTP status 200, and afterwards no program may have been
// started.
TEST_F(ControlInterfaceTest, HostileRequestsAreRefusedAndNothingStarts) {
  const std::string port = std::to_string(host.port());
  // The parameters and the authcode are valid here, so a refusal of a row built on it comes from
  // the header, callback or address that the row adds.
  const std::string start = Path("/apistartclient", AuthCode("alice"), ImParam("login", "alice"));
  struct Case {
    std::string what;
    std::string pathAndQuery;
    std::vector<std::string> options;
  };
  // A vector, because a row may be added below. In the markup row "%253C" becomes "%3C" in the
  // first decoding and "<" in the second.
  std::vector<Case> cases = {
      {"rebinding name", start, {"-H", "Host: evil.example:" + port}},
      {"rebinding name with loopback prefix", start, {"-H", "Host: 127.0.0.1.evil.example:" + port}},
      {"other port", start, {"-H", "Host: localhost:1"}},
      {"no port", "/apigetsessionkey", {"-H", "Host: 127.0.0.1"}},
      {"script callback", "/apigetsessionkey?jsoncallback=alert(document.cookie)", {}},
      {"markup callback", start + "&jsoncallback=%253Cscript%253E", {}},
      {"smuggled link item",
       "/apistartclient?authcode=" + AuthCode("alice") + "&imparam=" +
           QueryValue(ImParam("login", "alice") + "&custom_info=x"),
       {}},
      {"smuggled switch",
       "/apistartclient?authcode=" + AuthCode("alice") + "&imparam=" +
           QueryValue(ImParam("login", "alice") + "\" -relogin \""),
       {}},
      {"repeated user",
       Path("/apistartclient", AuthCode("alice"),
            Base64Encode(R"({"action":"login","username":"alice","username":"mallory"})")),
       {}},
      {"nested item", Path("/apistartclient", AuthCode("alice"), ImParam("login", "alice", R"(,"x":{"y":1})")), {}},
      // Pages of other sites, as the browser names them.
      {"session key for another site", "/apigetsessionkey?jsoncallback=cb", {"-H", "Origin: https://evil.example"}},
      {"script of another site", "/apigetsessionkey?jsoncallback=cb", {"-H", "Referer: http://evil.example/x.html"}},
      {"start from another site", start, {"-H", "Referer: https://evil.example:8443/a?b"}},
      {"own origin, other referer", start,
       {"-H", "Origin: http://127.0.0.1", "-H", "Referer: http://evil.example/"}},
      {"page without an origin", "/apigetsessionkey", {"-H", "Origin: null"}},
  };
  // A source address of this machine that is not a loopback address, when it has one.
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) == 0) {
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
      // An interface may have no address at all, so the pointer is tested before the family is
      // read.
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
      if (std::string(text).compare(0, 4, "127.") == 0) continue;
      // curl binds its end of the connection to this address, so the service sees a caller that is
      // not loopback. The row keeps copies of the text, which outlive the buffer and the list.
      cases.push_back({"source address " + std::string(text), start, {"--interface", text}});
      break;
    }
    freeifaddrs(interfaces);
  }
  for (const Case& c : cases) {
    HttpAnswer answer = Curl(host.url(c.pathAndQuery), c.options);
    EXPECT_EQ(answer.status, 200) << c.what;
    EXPECT_EQ(CodeOf(answer), "403") << c.what << ": " << answer.body;
    // A refused callback must not come back in the body, where a page would run it as script.
    EXPECT_EQ(answer.body.find("alert"), std::string::npos) << c.what;
  }
  const std::string log = Log();
  // The code is 403 throughout, so the log lines are what tells the different checks apart.
  for (const char* line : {"Refused request for host [evil.example:", "Refused request with callback",
                           "Login:start parameters refused", "Refused request from a page of [evil.example]",
                           "Refused request from a page of [no web address]"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Starts(), 0u);
}

// The installation's own pages: the product web site of the client's settings beside the
// service, and pages of this machine.
TEST_F(ControlInterfaceTest, PagesOfTheInstallationsOwnWebHostAreServed) {
  ASSERT_TRUE(CZTConfigIni(AnsiToWide(folder.windows()) + L"config.ini")
                  .WriteString(L"main", L"WebHost", L"Support.Example.com:8080"));
  // The fixture's service was already running when the setting was written, so a second one is
  // started after it.
  linktest::ServiceHost own;
  ASSERT_NE(own.port(), 0);
  const std::string key = own.url("/apigetsessionkey");
  // The setting's port and letter case do not matter, but the whole host must match: a longer name
  // that merely begins with it is refused. When both headers are present, each has to name an own
  // host, so one good header does not make up for a foreign one. No header at all passes.
  const struct {
    std::vector<std::string> headers;
    const char* code;
  } cases[] = {
      {{}, "200"},
      {{"Origin: https://support.example.com"}, "200"},
      {{"Referer: http://SUPPORT.example.com:8080/console/index.html?x=1"}, "200"},
      {{"Origin: http://localhost:3000", "Referer: http://127.0.0.1:3000/page"}, "200"},
      {{"Origin: https://support.example.com.evil.example"}, "403"},
      {{"Origin: https://evil.example", "Referer: https://support.example.com/"}, "403"},
      {{"Referer: file:///C:/page.html"}, "403"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options;
    // curl takes each header as a pair of arguments.
    for (const std::string& header : c.headers) options.insert(options.end(), {"-H", header});
    EXPECT_EQ(CodeOf(Curl(key, options)), c.code) << (c.headers.empty() ? "" : c.headers.front());
  }
}

TEST_F(ControlInterfaceTest, TheLauncherRunsOnlyAsTheCallersUser) {
  // The service may not start the launcher as another user, so it starts nothing for them.
  EXPECT_EQ(Valid("/apistartclient", "login", "alice", "", kNobody).body, Reply("802", "Start Programe fail"));
  EXPECT_EQ(Starts(), 0u);
}

}  // namespace
