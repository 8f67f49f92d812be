// The HTTP helpers against the web API server stand-in on loopback.
#include "transport/http_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "testing/WebApiServer.h"
#include "testing/support.h"

namespace {

using testing_support::WebApiServer;

// Makes one wide character of each byte, which is right for ASCII text only.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Where a file on the C: drive really lies: C:\pic.png is pic.png under the drive root. The
// variable must be set, since a string cannot be built from a null pointer.
std::string DriveFile(const std::string& name) { return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name; }

class HttpHelpersTest : public ::testing::Test {
 protected:
  HttpHelpersTest() : server_(DriveFile("svc")) {}
  WebApiServer server_;
};

TEST_F(HttpHelpersTest, RequestSendsMethodBodyAndExtraHeadersAndReturnsBody) {
  // Only /missing has a route; the expectations below show that other paths get the default reply
  // APIResult;00;.
  ASSERT_TRUE(server_.Start(R"({"routes":[{"path":"/missing","reply":{"status":404,"body":"gone"}}]})"));
  // The empty method goes out as POST, as the recorded request shows. The host is left empty
  // because the address already names it, and the extra headers are separated by CRLF with none
  // after the last.
  EXPECT_EQ(HttpRequest(W(server_.url("/a?x=1")), L"", 5000, L"", "k=v&w=2", L"X-One: 1\r\nX-Two: 2"),
            "APIResult;00;");
  // A path alone goes to the host given.
  EXPECT_EQ(HttpRequest(L"/b.php?y=2", L"GET", 5000, W(server_.host()), ""), "APIResult;00;");
  // A status other than 200 still gives the body.
  EXPECT_EQ(HttpGet(W(server_.url("/missing"))), "gone");
  // A GET may carry a body.
  EXPECT_EQ(HttpGet(W(server_.url("/c")), L"", 5000, "q=1"), "APIResult;00;");
  // Four calls were made above, so index 2 is /missing and index 3 is the GET with a body.
  ASSERT_TRUE(server_.WaitForRequests(4));
  auto requests = server_.Requests();
  EXPECT_EQ(requests[0]["method"].asString(), "POST");
  EXPECT_EQ(requests[0]["target"].asString(), "/a?x=1");
  EXPECT_EQ(requests[0]["body"].asString(), "k=v&w=2");
  // The server's record is looked up by lower-case header names, although they were sent as X-One
  // and X-Two.
  EXPECT_EQ(requests[0]["headers"]["x-one"].asString(), "1");
  EXPECT_EQ(requests[0]["headers"]["x-two"].asString(), "2");
  EXPECT_EQ(requests[1]["method"].asString(), "GET");
  EXPECT_EQ(requests[1]["target"].asString(), "/b.php?y=2");
  EXPECT_EQ(requests[3]["method"].asString(), "GET");
  EXPECT_EQ(requests[3]["body"].asString(), "q=1");
}

TEST_F(HttpHelpersTest, StalledReplyIsCutAtTheTimeOut) {
  ASSERT_TRUE(server_.Start("{}", "stall"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGet(W(server_.url("/slow")), L"", 600), "");
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The lower bound shows that the call really waited for its 600 ms instead of failing early,
  // with 50 ms allowed for timing. The upper bound leaves room for a slow machine but still
  // catches a time out that is ignored.
  EXPECT_GE(elapsed.count(), 550);
  EXPECT_LT(elapsed.count(), 3000);
}

TEST_F(HttpHelpersTest, FailuresGiveAnEmptyResult) {
  // The reply for /cut promises 100 bytes and ends after 13, so what did arrive must not be
  // returned as if it were the whole body. The one for /huge is filled with 34 million bytes, more
  // than the helper will return.
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/cut","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nAPIResult;00;"}},
      {"path":"/huge","reply":{"body":"APIResult;00;","fill":34000000}}]})"));
  EXPECT_EQ(HttpGet(W(server_.url("/cut"))), "");
  EXPECT_EQ(HttpGet(W(server_.url("/huge")), L"", 20000), "");
  const int closedPort = testing_support::FreeTcpPort();
  EXPECT_EQ(HttpGet(L"http://127.0.0.1:" + std::to_wstring(closedPort) + L"/x"), "");
  // Only web protocols are followed.
  EXPECT_EQ(HttpGet(L"file:///etc/passwd"), "");
}

// The bounded form gives the body of a 200 reply up to the limit, and nothing for any other
// status, a longer body or an address that is not a web address.
TEST_F(HttpHelpersTest, BoundedGetTakesOnlyWholeSmallOkReplies) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/ok","reply":"0123456789"},
      {"path":"/gone","reply":{"status":404,"body":"0123"}},
      {"path":"/big","reply":{"body":"","fill":11}}]})"));
  // The old text shows whether a failed call touches the output: it must still be there
  // afterwards.
  std::string body = "old";
  // The limit is inclusive: ten bytes pass with a limit of 10, while the eleven of /big are
  // refused.
  EXPECT_TRUE(HttpGetBounded(W(server_.url("/ok")), 5000, 10, &body));
  EXPECT_EQ(body, "0123456789");
  for (const char* path : {"/gone", "/big"}) {
    body = "old";
    EXPECT_FALSE(HttpGetBounded(W(server_.url(path)), 5000, 10, &body)) << path;
    EXPECT_EQ(body, "old") << path;
  }
  EXPECT_FALSE(HttpGetBounded(L"file:///etc/passwd", 5000, 10, &body));
  EXPECT_FALSE(HttpGetBounded(L"ftp://127.0.0.1/x", 5000, 10, &body));
}

TEST_F(HttpHelpersTest, FileFormWritesTheBodyOrLeavesNoFile) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/pic","reply":"PICTUREBYTES"},
      {"path":"/cut","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"}}]})"));
  // Success returns the path as given, in narrow characters, and failure returns an empty string.
  EXPECT_EQ(HttpRequestToFile(W(server_.url("/pic")), L"GET", 5000, L"", "", L"C:\\pic.png"), "C:\\pic.png");
  EXPECT_EQ(testing_support::ReadFile(DriveFile("pic.png")), "PICTUREBYTES");
  // Seven of the promised 100 bytes arrive, and the check below makes sure that no partial file
  // stays behind.
  EXPECT_EQ(HttpRequestToFile(W(server_.url("/cut")), L"GET", 5000, L"", "", L"C:\\cut.png"), "");
  EXPECT_FALSE(std::filesystem::exists(DriveFile("cut.png")));
  // The reply itself is good here; the call fails because the target folder does not exist.
  EXPECT_EQ(HttpRequestToFile(W(server_.url("/pic")), L"GET", 5000, L"", "", L"C:\\no\\such\\folder\\x.png"), "");
}

// Keeps each outcome with its user pointer. The lock is there because a callback may come from a
// thread other than the test's; the tests read the list after WaitForHttpDownloads has returned.
struct DownloadRecorder : CZTDownloadFileCallback {
  std::mutex lock;
  std::vector<std::pair<int, void*>> calls;
  void OnDownloaded(int success, int reserved, void* userData) override {
    EXPECT_EQ(reserved, 0);
    std::lock_guard<std::mutex> guard(lock);
    calls.emplace_back(success, userData);
  }
};

TEST_F(HttpHelpersTest, AsyncDownloadReportsOnlyFinishedOrFailedTransfers) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/ok","reply":"FILEBODY"},
      {"path":"/missing","reply":{"status":404,"body":"not here"}},
      {"path":"/cut","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n","fill":5000}}]})"));
  const int closedPort = testing_support::FreeTcpPort();
  // The columns are the address, the target file, whether a callback is expected, its success
  // value and whether the file stays. A 404 gives neither callback nor file, while a cut transfer
  // and a refused connection are reported with 0.
  struct Case {
    std::string url, file;
    bool calledBack;
    int success;
    bool fileLeft;
  } cases[] = {
      {server_.url("/ok"), "ok.bin", true, 1, true},
      {server_.url("/missing"), "missing.bin", false, 0, false},
      {server_.url("/cut"), "cut.bin", true, 0, false},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", "refused.bin", true, 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    DownloadRecorder recorder;
    int tag = 7;
    ASSERT_TRUE(HttpGetAsync(W(c.url), W("C:\\" + c.file), &recorder, 0, &tag));
    // The recorder and the tag live for one pass of the loop, so the download must be over before
    // the pass ends.
    ASSERT_TRUE(WaitForHttpDownloads(10000));
    ASSERT_EQ(recorder.calls.size(), c.calledBack ? 1u : 0u);
    if (c.calledBack) {
      EXPECT_EQ(recorder.calls[0].first, c.success);
      // The user pointer must come back unchanged; only its address is compared.
      EXPECT_EQ(recorder.calls[0].second, &tag);
    }
    EXPECT_EQ(std::filesystem::exists(DriveFile(c.file)), c.fileLeft);
  }
  EXPECT_EQ(testing_support::ReadFile(DriveFile("ok.bin")), "FILEBODY");
}

TEST_F(HttpHelpersTest, BoundedDownloadReportsEveryOutcomeAndKeepsNothingOverTheLimit) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/ok","reply":"0123456789"},
      {"path":"/big","reply":{"body":"","fill":11}},
      {"path":"/missing","reply":{"status":404,"body":"not here"}},
      {"path":"/cut","reply":{"raw":"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n","fill":5}}]})"));
  // Unlike the unbounded form, a 404 is reported here, as a failure. With the limit of 10, /big
  // fails by one byte, and /cut stays below the limit but delivers only 5 of its 8 bytes.
  struct Case {
    std::string path, file;
    int success;
  } cases[] = {{"/ok", "b_ok.bin", 1}, {"/big", "b_big.bin", 0}, {"/missing", "b_missing.bin", 0}, {"/cut", "b_cut.bin", 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    DownloadRecorder recorder;
    ASSERT_TRUE(HttpGetAsyncBounded(W(server_.url(c.path)), W("C:\\" + c.file), 10, &recorder, nullptr));
    ASSERT_TRUE(WaitForHttpDownloads(10000));
    // Exactly one callback for each download, whatever the outcome.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].first, c.success);
    EXPECT_EQ(std::filesystem::exists(DriveFile(c.file)), c.success == 1);
  }
  EXPECT_EQ(testing_support::ReadFile(DriveFile("b_ok.bin")), "0123456789");
}

TEST_F(HttpHelpersTest, ServerTimeComesFromTheDateHeader) {
  ASSERT_TRUE(server_.Start(R"({"routes":[
      {"path":"/fixed","reply":{"raw":"HTTP/1.0 200 OK\r\nDate: Tue, 15 Nov 1994 08:12:31 GMT\r\n\r\nAPIResult;1;"}},
      {"path":"/nodate","reply":{"raw":"HTTP/1.0 200 OK\r\n\r\nAPIResult;1;"}}]})"));
  ZTOleDate when = 0;
  // This path has no route, so the reply is the server's default and its Date header carries the
  // current time.
  ASSERT_TRUE(HttpGetServerTime(W(server_.url("/vmt2016/ztapi/getrand.php")), 5000, &when));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // An OLE date counts days from 30 December 1899, and 25569 is the number of days from there to 1
  // January 1970. The helper gives local time, so the zone's offset is added before dividing by
  // the seconds in a day.
  const double expected = 25569.0 + (static_cast<double>(now) + static_cast<double>(local.tm_gmtoff)) / 86400.0;
  // One minute of tolerance, written in days, covers the time between the reply and the local
  // clock reading.
  EXPECT_NEAR(when, expected, 60.0 / 86400.0);

  ASSERT_TRUE(HttpGetServerTime(W(server_.url("/fixed")), 5000, &when));
  const std::time_t fixed = 784887151;  // 1994-11-15 08:12:31 UTC
  // The offset is looked up again for the fixed date, since it may differ from today's, for
  // example through summer time.
  localtime_r(&fixed, &local);
  // In UTC this is 34653.342025: 9084 whole days after 1970 plus 29551 seconds, which is 08:12:31.
  // The tolerance of 1e-6 days is under a tenth of a second, so a result wrong by one second
  // fails.
  EXPECT_NEAR(when, 25569.0 + (static_cast<double>(fixed) + static_cast<double>(local.tm_gmtoff)) / 86400.0, 1e-6);

  // A 200 reply with a body is not enough: without a Date header the call fails.
  EXPECT_FALSE(HttpGetServerTime(W(server_.url("/nodate")), 5000, &when));
  server_.Stop();
  EXPECT_FALSE(HttpGetServerTime(W(server_.url("/x")), 2000, &when));
}

}  // namespace
