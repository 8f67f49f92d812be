// The IM request worker and the result carriers: token renewal, URL completion, delivery on the
// window's thread through message 2049, and failures.
#include "webapi/CZTIMWebRequester.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "testing/WebApiServer.h"
#include "web_test_support.h"
#include "windows.h"

namespace {

using testing_support::WebApiServer;

// Runs the IM request worker against a scripted local server and records each reply with the
// thread it arrived on. A WindowOwner posts finished tasks to its hidden window, and its Pump
// dispatches them, so those replies appear in `deliveries` only while the test pumps; direct
// requests call the handler on the worker instead. The fixture's tests start the server first,
// then the requester, which takes its address from the server, and then queue requests. A request
// that needs a token makes the worker fetch a random value first, from which the token is derived.
// Index and time rules are checked without a server.
struct Delivery {
  int kind;
  std::string body;
  intptr_t context;
  std::thread::id thread;
};

// A handler that sits on a secondary base, as the owners' handlers may.
struct HandlerBase {
  virtual ~HandlerBase() = default;
  std::vector<Delivery> deliveries;
  // There is no lock around `deliveries`. Posted replies are added on the pumping thread, but a
  // direct request adds them on the worker, so such a test must stop the requester before it reads
  // them.
  void OnReply(int kind, std::string& body, intptr_t context) {
    deliveries.push_back({kind, body, context, std::this_thread::get_id()});
  }
};

// Being the first base, with a virtual table and a member, this moves HandlerBase away from the
// start of WindowOwner. A callback carrier that called OnReply without adjusting the object
// pointer would then append to the wrong memory.
struct Padding {
  virtual ~Padding() = default;
  int filler = 0;
};

// An owner with a hidden window that runs the tasks posted to it as message 2049.
struct WindowOwner : Padding, HandlerBase {
  HWND window = nullptr;
  // Windows puts posted messages into the queue of the thread that created the window, so the
  // thread that constructs the owner must also be the one that pumps and destroys it.
  WindowOwner() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == kWebTaskMessage) {
        // The task pointer travels in lParam; a message without one is swallowed.
        if (lParam) reinterpret_cast<ZTWebCallbackBase*>(lParam)->Invoke();
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = L"ImRequesterTestWindow";
    // The result is not checked: a later owner in the same process finds the class name already
    // registered, with the same procedure, and its window is created from that.
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"ImRequesterTestWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  ~WindowOwner() override { DestroyWindow(window); }
  void PostUITask(ZTWebCallbackBase* task) {
    // Once posted, the task belongs to the message. If posting fails no message will carry it, so
    // it has to be deleted here.
    if (!PostMessageW(window, kWebTaskMessage, 0, reinterpret_cast<LPARAM>(task))) delete task;
  }
  // Runs this thread's messages until `count` results arrived.
  bool Pump(size_t count, int timeoutMs = 10000) {
    return testing_support::WaitFor(
        [&] {
          // The null window takes the messages of all windows of this thread. The queue is emptied
          // before the count is looked at, so more than `count` results may be in when Pump
          // returns.
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
          return deliveries.size() >= count;
        },
        std::chrono::milliseconds(timeoutMs));
  }
};

class IMWebRequesterTest : public ::testing::Test {
 protected:
  IMWebRequesterTest() : server_(DriveFolder("im")) {}
  void StartRequester(const std::wstring& userId = L"u1") {
    // The server must be running by now, since its host goes into the API base. A failed ASSERT
    // below leaves only this helper, and the calling test goes on.
    requester_.SetApiBase(Wide("http://" + server_.host()));
    ASSERT_TRUE(requester_.Start(L"c1", userId, L"agent one", L"im-key"));
  }
  WebApiServer server_;
  // Declared after the server, so it is destroyed first and the server outlives the worker.
  CZTIMWebRequester requester_;
};

// The send index counts over the program: the number the next request gets.
int NextSendIndex() {
  // Reading the index uses one up: if this throwaway address gets 7, the function returns 8. The
  // 10 skips the length of "SendIndex=".
  std::wstring url = L"http://h/";
  CZTIMWebRequester::AppendSendIndex(url);
  return std::stoi(url.substr(url.find(L"SendIndex=") + 10)) + 1;
}

TEST(IMWebRequesterIndexTest, SendIndexJoinsTheQueryAsTheUrlNeeds) {
  // The rows rely on running in order with no other index taken in between: they expect `first`,
  // `first + 1` and `first + 2`. The separator is a question mark without a query, nothing after a
  // trailing one, and & after a parameter.
  const int first = NextSendIndex();
  struct Case {
    std::wstring url, expected;
  } cases[] = {
      {L"http://h/a", L"http://h/a?SendIndex=" + std::to_wstring(first)},
      {L"http://h/a?", L"http://h/a?SendIndex=" + std::to_wstring(first + 1)},
      {L"http://h/a?x=1", L"http://h/a?x=1&SendIndex=" + std::to_wstring(first + 2)},
  };
  for (auto& c : cases) {
    std::wstring url = c.url;
    CZTIMWebRequester::AppendSendIndex(url);
    EXPECT_EQ(url, c.expected);
  }
}

TEST_F(IMWebRequesterTest, PasswordsAndTokensNeverReachTheLog) {
  CZTLog::GetInstance().Start(L"C:\\imlog\\", true);
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;rand31;"},
      {"path":"/im/login","reply":"{\"result\":0,\"usertoken\":\"ImTok-3\",\"Token\":\"ImTok-4\"}"}]})"));
  StartRequester();
  WindowOwner owner;
  const std::wstring url = Wide(server_.url("")) + L"/im/login?UserName=a&PassWord=ImPw-1";
  ASSERT_TRUE(requester_.AddRequestWithBody<WindowOwner>(url, L"POST", 4, 5000,
                                                         "PassWord=ImPw-2&usertoken=ImTok-5&x=1", &owner,
                                                         &WindowOwner::PostUITask, &WindowOwner::OnReply, 1));
  ASSERT_TRUE(owner.Pump(1));
  // The random value is the second field of the getrand reply. The token is the MD5 text of the
  // MD5 text of that value followed by the key; it is worked out here so that the log can be
  // searched for it too.
  const std::string token = Md5Hex(Md5Hex("rand31") + "im-key");
  // Stopped before the log is read, so that the worker adds nothing more to it.
  requester_.Stop();

  const std::string log = ReadWebLog(DriveFolder("imlog"));
  EXPECT_NE(log.find("PassWord=****&usertoken=****&x=1"), std::string::npos) << log;
  EXPECT_NE(log.find("\"usertoken\":\"****\""), std::string::npos) << log;
  EXPECT_EQ(log.find("ImPw"), std::string::npos) << log;
  EXPECT_EQ(log.find("ImTok"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos) << log;
}

TEST(IMWebRequesterTimeTest, DueTimesSurviveTheTickWrap) {
  // Elapsed time is an unsigned difference and so survives the wrap: 0x10 - 0xFFFFFF00 is 0x110,
  // or 272, past a delay of 100, while 0x10 - 0xFFFFFFF0 is only 32. A delay is due when exactly
  // reached, and a negative one at once.
  struct Case {
    DWORD queuedAt, now;
    int delayMs;
    bool due;
  } cases[] = {
      {1000, 1000, 0, true},        {1000, 1099, 100, false},      {1000, 1100, 100, true},
      {0xFFFFFF00, 0x10, 100, true}, {0xFFFFFFF0, 0x10, 100, false}, {0xFFFFFFF0, 0x10, -5, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CZTIMWebRequester::IsDue(c.queuedAt, c.now, c.delayMs), c.due) << c.queuedAt;
  // Renewal needs more than 240000 ticks, not exactly that many. Across the wrap, 0x10 -
  // 0xFFFF0000 is 65552 and too early, while 0x00030000 - 0xFFFF0000 is 262144 and due.
  EXPECT_TRUE(CZTIMWebRequester::IsRenewalDue(0, 240001));
  EXPECT_FALSE(CZTIMWebRequester::IsRenewalDue(0, 240000));
  EXPECT_FALSE(CZTIMWebRequester::IsRenewalDue(0xFFFF0000, 0x10));
  EXPECT_TRUE(CZTIMWebRequester::IsRenewalDue(0xFFFF0000, 0x00030000));
}

TEST_F(IMWebRequesterTest, RequestsCarryIdentityAndTokenAndReachTheWindowInOrder) {
  // The reply to /im/first holds zero bytes, to show that the length and not a terminator decides
  // where a body ends.
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;rand77;"},
      {"path":"/im/first","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na\u0000b\u0000c"}}]})"));
  StartRequester();
  WindowOwner owner;
  const std::wstring base = Wide(server_.url(""));
  // Must be taken right before the two requests, which are expected to carry this number and the
  // next one.
  const int first = NextSendIndex();
  ASSERT_TRUE(requester_.AddRequest<WindowOwner>(base + L"/im/first", L"", 3, 1500, &owner, &WindowOwner::PostUITask,
                                                 &WindowOwner::OnReply, 11));
  ASSERT_TRUE(requester_.AddRequestWithBody<WindowOwner>(base + L"/im/second?a=1", L"POST", 4, 5000, "{\"x\":1}", &owner,
                                                         &WindowOwner::PostUITask, &WindowOwner::OnReply, 12));
  ASSERT_TRUE(owner.Pump(2));
  ASSERT_EQ(owner.deliveries.size(), 2u);
  EXPECT_EQ(owner.deliveries[0].kind, 3);
  EXPECT_EQ(owner.deliveries[0].context, 11);
  // The explicit length is needed: built from the literal alone, the string would stop at the
  // first zero byte and hold just "a".
  EXPECT_EQ(owner.deliveries[0].body, std::string("a\0b\0c", 5));
  EXPECT_EQ(owner.deliveries[1].kind, 4);
  EXPECT_EQ(owner.deliveries[1].context, 12);
  for (const auto& d : owner.deliveries) EXPECT_EQ(d.thread, std::this_thread::get_id());

  const std::string token = Md5Hex(Md5Hex("rand77") + "im-key");
  EXPECT_EQ(requester_.GetTokenForTest(), AnsiToWide(token));
  auto requests = server_.Requests();
  // Three requests for two calls: the random value is fetched once and its token serves both. The
  // fetch carries no SendIndex and uses no number.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["target"].asString(), "/vmt2016/ztapi/getrand.php");
  // Built with the same encoding the query needs, so the test does not depend on the current
  // version text.
  const std::string version = WideToAnsi(UrlEncodeW(GetAppVersion()));
  EXPECT_EQ(requests[1]["target"].asString(),
            "/im/first?SendIndex=" + std::to_string(first) + "&UserID=u1&UserName=agent+one&PassPhrase2=" + token + "&version=" + version);
  EXPECT_EQ(requests[2]["method"].asString(), "POST");
  EXPECT_EQ(requests[2]["target"].asString(),
            "/im/second?a=1&SendIndex=" + std::to_string(first + 1) + "&UserID=u1&UserName=agent+one&PassPhrase2=" + token + "&version=" + version);
  EXPECT_EQ(requests[2]["body"].asString(), "{\"x\":1}");
}

// A visitor's file comes down into the file the request names; the window gets its path. A
// destination that cannot be written gives an empty result and leaves no file. The visitor's
// address gets neither the agent's name nor the service token (nor needs one).
TEST_F(IMWebRequesterTest, RequestWithADestinationWritesTheReplyIntoThatFileAndCarriesNoCredentials) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;r2;"},
      {"path":"/files/v.bin","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nab\u0000cd\n"}}]})"));
  StartRequester();
  WindowOwner owner;
  const std::string folder = DriveFolder("downloads");
  // create_directories returns true only if it made something, so this also demands that the
  // folder was not there before. The requester does not make missing folders, which the second
  // request below relies on.
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  const std::wstring url = Wide(server_.url("/files/v.bin"));
  ASSERT_TRUE(requester_.AddRequestWithBody<WindowOwner>(url, L"GET", 5, 20000, "", L"C:\\downloads\\v.bin", &owner,
                                                         &WindowOwner::PostUITask, &WindowOwner::OnReply, 1));
  ASSERT_TRUE(requester_.AddRequestWithBody<WindowOwner>(url, L"GET", 5, 20000, "", L"C:\\downloads\\no\\such\\v.bin",
                                                         &owner, &WindowOwner::PostUITask, &WindowOwner::OnReply, 2));
  ASSERT_TRUE(owner.Pump(2));
  EXPECT_EQ(owner.deliveries[0].body, "C:\\downloads\\v.bin");
  // The body includes a zero byte and a newline, so a text-mode write or a cut at the zero would
  // show up here.
  EXPECT_EQ(testing_support::ReadFile(folder + "/v.bin"), std::string("ab\0cd\n", 6));
  EXPECT_EQ(owner.deliveries[1].body, "");
  EXPECT_FALSE(std::filesystem::exists(folder + "/no/such/v.bin"));
  const auto requests = server_.Requests();
  // Both downloads reached the server, so the second failed at writing its file, not at fetching.
  // No getrand request is among them, and the token stays empty.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request["target"].asString(), "/files/v.bin");
  EXPECT_EQ(requester_.GetTokenForTest(), L"");
}

TEST_F(IMWebRequesterTest, DirectHandlersRunOnTheWorkerAndWithoutUserIdOnlyTheTokenIsAdded) {
  ASSERT_TRUE(server_.Start(R"({"routes":[{"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;r1;"}]})"));
  StartRequester(L"");
  WindowOwner owner;
  // No posting function is passed here, which is what makes the handler run on the worker.
  ASSERT_TRUE(requester_.AddRequestWithBodyDirect<WindowOwner>(Wide(server_.url("/im/end")), L"", 9, 5000, "", &owner,
                                                               &WindowOwner::OnReply, 1));
  // An MD5 text has 32 digits, so this size means that the token has been made.
  ASSERT_TRUE(testing_support::WaitFor([&] { return requester_.GetTokenForTest().size() == 32; }, std::chrono::seconds(5)));
  ASSERT_TRUE(server_.WaitForRequests(2));
  // Stop lets the request in progress finish, and afterwards the worker no longer touches
  // `deliveries`, so the test may read it without a lock.
  requester_.Stop();
  ASSERT_EQ(owner.deliveries.size(), 1u);
  EXPECT_NE(owner.deliveries[0].thread, std::this_thread::get_id());
  // The script has no route for /im/end; this is the server's answer to such a path.
  EXPECT_EQ(owner.deliveries[0].body, "APIResult;00;");
  // Request 0 is the getrand call, so the one under test is number 1.
  const std::string target = server_.Requests()[1]["target"].asString();
  EXPECT_EQ(target.find("UserID="), std::string::npos);
  EXPECT_NE(target.find("&PassPhrase2="), std::string::npos);
}

TEST_F(IMWebRequesterTest, BadRandomReplyFailsTheRequestAndLeavesTheTokenEmpty) {
  ASSERT_TRUE(server_.Start(R"({"routes":[{"path":"/vmt2016/ztapi/getrand.php","reply":"<html>busy</html>"}]})"));
  StartRequester();
  WindowOwner owner;
  // Two requests show that a failed renewal is not remembered: the second one asks for the random
  // value again.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(requester_.AddRequest<WindowOwner>(Wide(server_.url("/im/x")), L"", 1, 5000, &owner,
                                                   &WindowOwner::PostUITask, &WindowOwner::OnReply, i));
  }
  ASSERT_TRUE(owner.Pump(2));
  // A request that could not be sent still delivers a result, with an empty body, so its owner is
  // not left waiting.
  for (const auto& d : owner.deliveries) EXPECT_TRUE(d.body.empty());
  EXPECT_TRUE(requester_.GetTokenForTest().empty());
  // Each request tried the random value again, and none was sent.
  for (const auto& r : server_.Requests()) EXPECT_EQ(r["path"].asString(), "/vmt2016/ztapi/getrand.php");
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(IMWebRequesterTest, ClearedTokenIsRenewedAndQueuedRequestsAreReleasedAtTheEnd) {
  // The delay of 400 ms keeps the worker busy while the later requests queue up behind /im/slow
  // and Stop is called.
  ASSERT_TRUE(server_.Start(R"({"routes":[{"path":"/vmt2016/ztapi/getrand.php","reply":"APIResult;r2;"},
      {"path":"/im/slow","reply":{"delay_ms":400,"body":"APIResult;00;"}}]})"));
  StartRequester();
  WindowOwner owner;
  ASSERT_TRUE(requester_.AddRequest<WindowOwner>(Wide(server_.url("/im/a")), L"", 1, 5000, &owner,
                                                 &WindowOwner::PostUITask, &WindowOwner::OnReply, 0));
  ASSERT_TRUE(owner.Pump(1));
  requester_.ClearToken();
  ASSERT_TRUE(requester_.AddRequest<WindowOwner>(Wide(server_.url("/im/slow")), L"", 1, 5000, &owner,
                                                 &WindowOwner::PostUITask, &WindowOwner::OnReply, 1));
  for (int i = 0; i < 3; ++i) {
    requester_.AddRequest<WindowOwner>(Wide(server_.url("/im/later")), L"", 1, 5000, &owner, &WindowOwner::PostUITask,
                                       &WindowOwner::OnReply, 2);
  }
  ASSERT_TRUE(server_.WaitForRequests(4));  // getrand, a, getrand again, slow
  requester_.Stop();
  // Its return value is ignored because the exact count is checked next. The total of 2 includes
  // the reply to /im/a pumped earlier, so only the slow one is still awaited.
  owner.Pump(2, 200);
  // The slow request in progress was finished; the ones behind it stay unsent (and are freed).
  EXPECT_EQ(owner.deliveries.size(), 2u);
  // Position 2 follows the first getrand and /im/a, so a getrand here comes from ClearToken having
  // forced a new token before /im/slow was sent.
  EXPECT_EQ(server_.Requests()[2]["path"].asString(), "/vmt2016/ztapi/getrand.php");
}

}  // namespace
