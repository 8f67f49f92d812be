// The CRM client: request lines with the login and the request number, unescaped replies on the
// caller's thread, and the failures.
#include "webapi/CZTInteractToCRM.h"

#include <gtest/gtest.h>

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "webapi/web_log.h"
#include "testing/WebApiServer.h"
#include "web_test_support.h"

namespace {

// Drives the CRM client against a scripted local HTTP server and compares what the server received
// with what the callback was given. A networked test builds a client around a CrmResults sink,
// sets a login, posts a request and calls Pump, which runs ProcessResults on the test's own thread
// until enough results are in. The sink only appends, so results are read by arrival position, and
// the tests wait for one reply before posting the next request. The sink is declared before its
// clients and so outlives them. The text functions are checked without a server.
struct CrmResults : CZTInteractToCRMCallback {
  struct Result {
    int result, kind, context;
    std::string text;
    std::wstring tag;
  };
  std::vector<Result> results;
  void OnCrmResult(int result, int kind, int context, const std::string& text, const std::wstring& tag) override {
    results.push_back({result, kind, context, text, tag});
  }
};

// `count` is the total since the sink was created, not the number of new results, so the wait for
// a second reply passes 2.
bool Pump(CZTInteractToCRM& crm, CrmResults& r, size_t count) {
  return testing_support::WaitFor(
      [&] {
        crm.ProcessResults();
        return r.results.size() >= count;
      },
      std::chrono::seconds(10));
}

TEST(CrmUnescapeTest, EscapesBecomeUtf8) {
  // A surrogate pair is joined into one character: d83d gives 0x3d and de00 gives 0x200, so
  // 0x10000 + (0x3d << 10) + 0x200 is U+1F600, four bytes in UTF-8. A high half without its
  // partner becomes U+FFFD. Escapes that are too short or not hexadecimal, and other escapes such
  // as \n, stay as they were.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"{\"n\":\"\\u4e2d\\u6587\"}", "{\"n\":\"\xe4\xb8\xad\xe6\x96\x87\"}"},
      {"\\u0041\\u00e9", "A\xc3\xa9"},
      {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
      {"\\ud83dx", "\xef\xbf\xbdx"},
      {"\\u12", "\\u12"},
      {"\\uzzzz and \\n", "\\uzzzz and \\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CZTInteractToCRM::UnescapeUnicode(c.in), c.out) << c.in;
}

TEST(CrmUnescapeTest, ContactDataIsMaskedForTheLog) {
  // The rows fix where a value ends: an escaped quote does not close it, a bare number is masked
  // too, and an unterminated string is masked to the end. Empty values stay empty, and a quoted
  // word without a colon is no key. Keys are not matched on "name" alone: supportname and crmname
  // stay readable.
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"{\"contactname\":\"Ann Lee\",\"contactremark\":\"r\"}", L"{\"contactname\":\"****\",\"contactremark\":\"r\"}"},
      {L"{\"ContactMobile\" : \"138\\\"00\",\"x\":1}", L"{\"ContactMobile\" : \"****\",\"x\":1}"},
      {L"{\"querycontent\":\"\"}", L"{\"querycontent\":\"\"}"},
      {L"{\"mobile\":13800000000}", L"{\"mobile\":****}"},
      {L"realName=Ann&CustPhone=138&type=UniqueID", L"realName=****&CustPhone=****&type=UniqueID"},
      {L"supportname=alice&crmname=bob", L"supportname=alice&crmname=bob"},
      {L"{\"contactname\":\"unterminated", L"{\"contactname\":\"****"},
      {L"\"name\"", L"\"name\""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskContactData(c.in), c.out) << WideToUtf8(c.in);
}

TEST(CrmTest, PostsCarryTheLoginAndARisingIndexAndRepliesAreUnescaped) {
  testing_support::WebApiServer server(DriveFolder("crm"));
  ASSERT_TRUE(server.Start(R"({"routes":[{"path":"/crm/api/companyinfo","reply":"{\"name\":\"\\u4e2d\"}"}]})"));
  CrmResults results;
  CZTInteractToCRM crm(L"http://" + Wide(server.host()) + L"/crm/api", L"", &results, false);
  ASSERT_TRUE(crm.HasWebConnection());
  // The space, & and = are there to need encoding: they must arrive as +, %26 and %3D, or the
  // server would split the query in the wrong places.
  crm.SetPasswordLogin(L"agent 1", L"crm&user", L"p=w");
  EXPECT_TRUE(crm.IsReady());
  ASSERT_TRUE(crm.PostRequest(1, 5, L"/companyinfo", L"{\"type\":\"querymobile\",\"querycontent\":\"中\"}", L"tag1"));
  ASSERT_TRUE(Pump(crm, results, 1));
  crm.SetAuthCodeLogin(L"agent 1", L"code9");
  // This path already has a query, so the login must be joined with & where the first request
  // needed a question mark. The new login must also replace crmname and pwd by authcode.
  ASSERT_TRUE(crm.PostRequest(2, 6, L"/contact?x=1", L"{}"));
  ASSERT_TRUE(Pump(crm, results, 2));

  EXPECT_EQ(results.results[0].result, 0);
  EXPECT_EQ(results.results[0].kind, 1);
  EXPECT_EQ(results.results[0].context, 5);
  EXPECT_EQ(results.results[0].tag, L"tag1");
  EXPECT_EQ(results.results[0].text, "{\"name\":\"\xe4\xb8\xad\"}");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string first = requests[0]["target"].asString();
  const std::string prefix = "/crm/api/companyinfo?supportname=agent+1&crmname=crm%26user&pwd=p%3Dw&QZXCrmIndex=";
  ASSERT_EQ(first.substr(0, prefix.size()), prefix);
  // The starting number is read from the first request instead of being assumed; the second must
  // be exactly one higher, so 7 is followed by 8.
  const int index = std::stoi(first.substr(prefix.size()));
  EXPECT_EQ(requests[0]["method"].asString(), "POST");
  EXPECT_EQ(requests[0]["body"].asString(), "{\"type\":\"querymobile\",\"querycontent\":\"\xe4\xb8\xad\"}");
  EXPECT_EQ(requests[1]["target"].asString(),
            "/crm/api/contact?x=1&supportname=agent+1&authcode=code9&QZXCrmIndex=" + std::to_string(index + 1));
}

// Any reply is a result 0 with its text, whatever its HTTP status; the handlers judge the text.
TEST(CrmTest, AReplyOfAnyStatusIsAResult) {
  testing_support::WebApiServer server(DriveFolder("crm500"));
  // A raw reply spells out its own status line and headers, so Content-Length has to match the
  // body by hand: {"code":-1} is 11 bytes.
  ASSERT_TRUE(server.Start(R"({"routes":[{"path":"/crm/contact",
      "reply":{"raw":"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 11\r\n\r\n{\"code\":-1}"}}]})"));
  CrmResults results;
  CZTInteractToCRM crm(L"http://" + Wide(server.host()) + L"/crm", L"", &results, false);
  crm.SetAuthCodeLogin(L"agent", L"c");
  ASSERT_TRUE(crm.PostRequest(2, 1, L"/contact", L"{}"));
  ASSERT_TRUE(Pump(crm, results, 1));
  EXPECT_EQ(results.results[0].result, 0);
  EXPECT_EQ(results.results[0].text, "{\"code\":-1}");
}

TEST(CrmTest, PasswordsTokensAndCodesNeverReachTheLog) {
  CZTLog::GetInstance().Start(L"C:\\crmlog\\", true);
  testing_support::WebApiServer server(DriveFolder("crm"));
  ASSERT_TRUE(server.Start(R"({"routes":[{"path":"/crm/api/*","reply":"{\"token\":\"CrmTok-8\",\"n\":1}"}]})"));
  CrmResults results;
  CZTInteractToCRM crm(L"http://" + Wide(server.host()) + L"/crm/api", L"", &results, false);
  // The secrets share the stems CrmPw, CrmTok and CrmCode, so one search per stem at the end
  // covers the login, the body, the path and the reply. A new secret here should keep to a stem.
  crm.SetPasswordLogin(L"agent", L"crmuser", L"CrmPw-1");
  ASSERT_TRUE(crm.PostRequest(1, 5, L"/contact", L"{\"password\":\"CrmPw-2\",\"usertoken\":\"CrmTok-3\"}"));
  ASSERT_TRUE(Pump(crm, results, 1));
  crm.SetAuthCodeLogin(L"agent", L"CrmCode-4");
  ASSERT_TRUE(crm.PostRequest(2, 6, L"/contact?pwd=CrmPw-5", L"{}"));
  ASSERT_TRUE(Pump(crm, results, 2));
  EXPECT_EQ(results.results[0].text, "{\"token\":\"CrmTok-8\",\"n\":1}") << "the caller gets the reply whole";

  const std::string log = ReadWebLog(DriveFolder("crmlog"));
  // These two positive checks come first because an empty log would pass the searches for absent
  // text below.
  EXPECT_NE(log.find("crm post data: "), std::string::npos) << log;
  EXPECT_NE(log.find("\"token\":\"****\""), std::string::npos) << log;
  EXPECT_EQ(log.find("CrmPw"), std::string::npos) << log;
  EXPECT_EQ(log.find("CrmTok"), std::string::npos) << log;
  EXPECT_EQ(log.find("CrmCode"), std::string::npos) << log;
}

TEST(CrmTest, BadAddressesAndDeadServersFail) {
  CrmResults results;
  // In turn: empty, no scheme, a host without a path, and a path without a host.
  for (const wchar_t* bad : {L"", L"crm.example/api", L"http://hostonly", L"http:///path"}) {
    CZTInteractToCRM crm(bad, L"", &results, false);
    EXPECT_FALSE(crm.HasWebConnection()) << bad;
    EXPECT_FALSE(crm.PostRequest(1, 0, L"/contact", L"{}"));
  }
  CZTInteractToCRM crm(L"", L"http://127.0.0.1:" + std::to_wstring(testing_support::FreeTcpPort()) + L"/crm", &results, true);
  ASSERT_TRUE(crm.HasWebConnection());
  // Posting succeeds although nobody listens on the port; the failure comes later, as result -1
  // through the same callback. After Stop the post itself is refused.
  ASSERT_TRUE(crm.PostRequest(0, 3, L"/contact", L"{}"));
  ASSERT_TRUE(Pump(crm, results, 1));
  EXPECT_EQ(results.results[0].result, -1);
  EXPECT_EQ(results.results[0].context, 3);
  crm.Stop();
  EXPECT_FALSE(crm.PostRequest(0, 3, L"/contact", L"{}"));
}

// Every session of an agent makes a client from the same profile: a wrong address is said once,
// and again only after it changed.
TEST(CrmTest, AnAddressThatIsNotOneIsLoggedOnceWhileItStaysTheSame) {
  CZTLog::GetInstance().Start(L"C:\\crmonce\\", true);
  CrmResults results;
  // Counts occurrences of the text, not log lines, and reads the log afresh at each call.
  auto lines = [](const std::string& text) {
    const std::string log = ReadWebLog(DriveFolder("crmonce"));
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  };
  for (int session = 0; session < 3; ++session) {
    CZTInteractToCRM crm(L"crm-once-1", L"", &results, false);
    EXPECT_FALSE(crm.HasWebConnection());
  }
  EXPECT_EQ(lines("crm-once-1"), 1u);
  // The sequence is bad, good, bad: the good address in between makes the repeated bad one count
  // as changed, which gives two mentions. A text different from the loop's keeps the two counts
  // apart.
  EXPECT_FALSE(CZTInteractToCRM::CheckServerAddress(L"crm-once-2"));
  EXPECT_TRUE(CZTInteractToCRM::CheckServerAddress(L"http://127.0.0.1:1/crm"));
  EXPECT_FALSE(CZTInteractToCRM::CheckServerAddress(L"crm-once-2"));
  EXPECT_EQ(lines("crm-once-2"), 2u) << "said again after a good address";
}

}  // namespace
