// The web API client against the server stand-in: replies, failover with the token, time-outs,
// cancelling and stopping.
#include "webapi/CZTInteractToWeb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "testing/WebApiServer.h"
#include "web_test_support.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "webapi/CZTInteractToWebByContainer.h"
#include "webapi/web_text.h"

namespace {

using testing_support::WebApiServer;
using Clock = std::chrono::steady_clock;

class InteractToWebTest : public ::testing::Test {
 protected:
  InteractToWebTest() : server_(DriveFolder("a")) {}
  // A customer-server client: no token, so that a test sees its own requests only.
  std::unique_ptr<CZTInteractToWeb> PlainClient() {
    auto web = std::make_unique<CZTInteractToWeb>(Wide(server_.host()), true);
    web->SetCallback(&ready_);
    EXPECT_TRUE(web->Start());
    return web;
  }
  WebApiServer server_;
  ReadyCounter ready_;
};

TEST_F(InteractToWebTest, RepliesGiveSuccessAndItemsOrAFailure) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/ok","reply":"APIResult;00;a;b;"},
      {"path":"/no","reply":"APIResult;01;reason;"},
      {"path":"/plain","reply":"<html>Server Error</html>"},
      {"path":"/big","reply":{"body":"APIResult;00;","fill":10485760}},
      {"path":"/lf","reply":{"raw":"HTTP/1.0 200 OK\nContent-Length: 13\n\nAPIResult;00;"}},
      {"path":"/cut","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\nAPIResult;00;x;"}},
      {"path":"/status","reply":{"status":500,"body":"APIResult;00;x;"}}]})"));
  auto web = PlainClient();
  RecordingBuilder builder(web.get());
  struct Case {
    std::string path;
    bool ok;
    ZTWebItems items;
  } cases[] = {
      {"/ok", true, {L"a", L"b"}},        {"/no", false, {L"reason"}}, {"/plain", false, {}},
      {"/big", false, {}},                {"/lf", false, {}},          {"/cut", false, {}},
      {"/status", false, {L"x"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) ASSERT_TRUE(builder.Get(cases[i].path, 1, static_cast<int>(i)));
  ASSERT_TRUE(PumpResults(*web, builder, std::size(cases)));
  EXPECT_GE(ready_.calls, 1);
  for (const auto& r : builder.results) {
    const Case& c = cases[r.context];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.items, c.items);
  }
}

TEST_F(InteractToWebTest, RefusedServerFailsOverToTheBuiltInHostWithItsToken) {
  WebApiServer builtIn(DriveFolder("b"));
  const std::string token = Md5Hex("R123" "secret-key");
  ASSERT_TRUE(server_.Start("{}", "refuse"));
  ASSERT_TRUE(builtIn.Start(R"({"default":"APIResult;07;bad token;","routes":[
      {"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;R123;"},
      {"path":"/vmt2016/ztapi/*","query":{"UserName":"agent one","PassPhrase":")" + token + R"("},
       "reply":"APIResult;00;welcome;"}]})"));
  CZTInteractToWeb web(Wide(server_.host()), false);
  web.SetBuiltInHost(Wide(builtIn.host()));
  web.SetTokenRule(std::make_unique<CZTMd5TokenRule>(L"secret-key"));
  web.SetUserName(L"agent one");
  ASSERT_TRUE(web.Start());
  RecordingBuilder builder(&web);
  ASSERT_TRUE(builder.Get("/vmt2016/ztapi/GetSupportList_v4_0.php?VendorID=9"));
  ASSERT_TRUE(builder.Get("/vmt2016/ztapi/GetAllUserGroup.php", 2));
  ASSERT_TRUE(PumpResults(web, builder, 2));
  for (const auto& r : builder.results) {
    EXPECT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.items, ZTWebItems{L"welcome"});
  }
  EXPECT_TRUE(server_.Requests().empty());
  auto requests = builtIn.Requests();
  ASSERT_EQ(requests.size(), 3u);  // one random value serves both requests
  EXPECT_EQ(requests[0]["target"].asString(), "/vmt2016/ztapi/getrand.php");
  std::vector<std::string> targets = {requests[1]["target"].asString(), requests[2]["target"].asString()};
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets[0], "/vmt2016/ztapi/GetAllUserGroup.php?UserName=agent+one&PassPhrase=" + token);
  EXPECT_EQ(targets[1], "/vmt2016/ztapi/GetSupportList_v4_0.php?VendorID=9&UserName=agent+one&PassPhrase=" + token);
  EXPECT_EQ(requests[1]["version"].asString(), "HTTP/1.0");
  EXPECT_EQ(requests[1]["headers"]["host"].asString(), builtIn.host());
}

// The sign-in moves the server to the built-in host (the API server reply) while requests to the
// refused one are under way: a connect that fails after the move still fails over. The rounds
// move the server later and later after the first requests, so that the move falls at every point
// of their road; the outcome must not depend on where.
TEST_F(InteractToWebTest, ARequestToARefusedServerFailsOverWhenTheServerMovesToTheBuiltInHostMeanwhile) {
  WebApiServer builtIn(DriveFolder("moved"));
  ASSERT_TRUE(server_.Start("{}", "refuse"));
  ASSERT_TRUE(builtIn.Start(R"({"default":"APIResult;00;moved;","routes":[
      {"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;R1;"}]})"));
  constexpr int kRounds = 80;
  constexpr int kRequests = 6;  // half before the move, half after
  for (int round = 0; round < kRounds; ++round) {
    CZTInteractToWeb web(Wide(server_.host()), false);
    web.SetBuiltInHost(Wide(builtIn.host()));
    ASSERT_TRUE(web.Start());
    RecordingBuilder builder(&web);
    for (int i = 0; i < kRequests; ++i) {
      ASSERT_TRUE(builder.Get("/vmt2016/ztapi/x.php", i + 1, i));
      if (i + 1 != kRequests / 2) continue;
      const auto moveAt = Clock::now() + std::chrono::microseconds(5 * round);
      while (Clock::now() < moveAt) {
      }
      web.SetServer(Wide(builtIn.host()));
    }
    ASSERT_TRUE(PumpResults(web, builder, kRequests, 60000)) << "round " << round;
    for (const auto& r : builder.results) EXPECT_TRUE(r.ok) << "round " << round << ", request " << r.context;
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(InteractToWebTest, WithoutAFailoverHostARefusedRequestFails) {
  ASSERT_TRUE(server_.Start("{}", "refuse"));
  CZTInteractToWeb web(Wide(server_.host()), false);
  ASSERT_TRUE(web.Start());
  RecordingBuilder builder(&web);
  ASSERT_TRUE(builder.Get("/x.php"));
  ASSERT_TRUE(PumpResults(web, builder, 1));
  EXPECT_FALSE(builder.results[0].ok);
  EXPECT_TRUE(builder.results[0].body.empty());
}

TEST_F(InteractToWebTest, StalledReplyIsCutAtTheTimeOut) {
  ASSERT_TRUE(server_.Start("{}", "stall"));
  auto web = PlainClient();
  web->SetTimeout(600);
  RecordingBuilder builder(web.get());
  const auto start = Clock::now();
  ASSERT_TRUE(builder.Get("/slow.php"));
  ASSERT_TRUE(PumpResults(*web, builder, 1));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_FALSE(builder.results[0].ok);
  EXPECT_GE(elapsed, 550);
  // The server never answers: a result before the 10 s default can only be the 600 ms cut.
  EXPECT_LT(elapsed, 10000);
}

TEST_F(InteractToWebTest, CancelledRequestsDeliverNothing) {
  ASSERT_TRUE(server_.Start(R"({"routes":[{"path":"/slow","reply":{"delay_ms":300,"body":"APIResult;00;"}},)"
                            R"({"path":"/slower","reply":{"delay_ms":1500,"body":"APIResult;00;"}}]})"));
  auto web = PlainClient();
  RecordingBuilder cancelled(web.get()), kept(web.get());
  // Finished but not yet handed over, and still on the wire.
  ASSERT_TRUE(cancelled.Get("/fast"));
  ASSERT_TRUE(kept.Get("/fast"));
  ASSERT_TRUE(testing_support::WaitFor([&] { return ready_.calls > 0 && server_.Requests().size() >= 2; },
                                       std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(cancelled.Get("/slow"));
  ASSERT_TRUE(server_.WaitForRequests(3));
  cancelled.CancelRequests();
  ASSERT_TRUE(PumpResults(*web, kept, 1));
  // A later, slower request: by its result the cancelled one's reply has long come.
  ASSERT_TRUE(kept.Get("/slower"));
  ASSERT_TRUE(PumpResults(*web, kept, 2));
  EXPECT_TRUE(cancelled.results.empty());
  EXPECT_EQ(kept.results.size(), 2u);
}

// The time-out of the stalled requests below: what waited for one would take this long, far
// beyond any slowness of the machine.
constexpr int kLongTimeOutMs = 120000;

TEST_F(InteractToWebTest, StopWithRequestsInFlightEndsPromptly) {
  ASSERT_TRUE(server_.Start("{}", "stall"));
  auto web = PlainClient();
  web->SetTimeout(kLongTimeOutMs);
  RecordingBuilder builder(web.get());
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(builder.Get("/slow" + std::to_string(i)));
  ASSERT_TRUE(server_.WaitForRequests(8));
  const auto start = Clock::now();
  web->Stop();
  // A Stop that waited for the stalled requests would take their time-out.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), kLongTimeOutMs);
  EXPECT_FALSE(builder.Get("/late"));
  web->ProcessResults();
  EXPECT_TRUE(builder.results.empty());
}

TEST_F(InteractToWebTest, RequestsNeverWaitOnTheCallersThread) {
  ASSERT_TRUE(server_.Start("{}", "stall"));
  auto web = PlainClient();
  web->SetTimeout(kLongTimeOutMs);
  RecordingBuilder builder(web.get());
  const auto start = Clock::now();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(builder.Get("/slow"));
  web->ProcessResults();
  builder.CancelRequests();
  // One request waited for on this thread would take the time-out of the stalled server.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), kLongTimeOutMs);
}

struct LoginResults : NullContainerCallback {
  std::vector<std::pair<bool, ZTWebItems>> logins;
  void OnWebLogin(bool ok, int, const ZTWebItems& items) override { logins.emplace_back(ok, items); }
};

TEST_F(InteractToWebTest, PasswordsAndTokensNeverReachTheLog) {
  CZTLog::GetInstance().Start(L"C:\\weblog\\", true);
  ASSERT_TRUE(server_.Start(R"({"routes":[{"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;rnd42;"}]})"));
  CZTInteractToWeb web(Wide(server_.host()), false);
  web.SetTokenRule(std::make_unique<CZTMd5TokenRule>(L"the-key"));
  ASSERT_TRUE(web.Start());
  LoginResults results;
  CZTInteractToWebByContainer container(&web, &results);
  ASSERT_TRUE(container.Login(1, L"agent01", L"Secret-Pw-1"));
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        web.ProcessResults();
        return !results.logins.empty();
      },
      std::chrono::seconds(5)));
  EXPECT_TRUE(results.logins[0].first);
  const std::string token = Md5Hex("rnd42the-key");
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1]["target"].asString().find("PassWord=Secret%2DPw%2D1"), std::string::npos);
  EXPECT_NE(requests[1]["target"].asString().find("PassPhrase=" + token), std::string::npos);
  web.Stop();
  const std::string log = ReadWebLog(DriveFolder("weblog"));
  EXPECT_NE(log.find("login_v3_7_2.php?UserName=agent01&PassWord=***"), std::string::npos) << log;
  EXPECT_NE(log.find("PassPhrase=***"), std::string::npos);
  EXPECT_EQ(log.find("Secret"), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
}

}  // namespace
