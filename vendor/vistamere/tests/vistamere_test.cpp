// The browser host as agentdesk's wrapper drives it: a wrapper window and a window that holds
// the page in this process, the host under Xvfb, pages with real script from webapisvc.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win32/standin/foreign_windows.h"
#include "testing/WebApiServer.h"
#include "testing/support.h"
#include "testing/xdisplay/x_display.h"
#include "vendor/vistamere/HostProtocol.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using namespace vistamere;

// Drives the browser host process through its window messages and checks what comes back. Agent
// plays the wrapper's side: its thread owns the wrapper and holder windows, and its window
// procedure turns incoming messages into Report entries in a list guarded by a lock. HostTest
// starts a new host for a test, sends it requests with the holder window as browser id, then polls
// the reports, the host's log or the published child pictures until the expected result shows. The
// list outlives a test and matching takes nothing out of it, so it has to be cleared before
// waiting for something that an earlier step may already have reported.
struct Report {
  UINT message = 0;
  HWND id = nullptr;
  LPARAM lParam = 0;
  ULONG_PTR kind = 0;  // of a WM_COPYDATA
  std::string data;
};

// The wrapper's window and the window that holds the page, on a thread of their own.
class Agent {
 public:
  // Returns only once Run has published the holder window, so holder() is usable from then on. The
  // wait tests m_holder itself, so a notification sent before the wait began is not lost.
  Agent() {
    Clear();
    // Started in the body, not in the initialiser list: m_threadId, m_wrapper and m_holder are
    // declared after m_thread, and their initialisers would otherwise run after Run may have set
    // them.
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(s_lock);
    s_changed.wait(lock, [this] { return m_holder != nullptr; });
  }
  // WM_QUIT makes GetMessageW return 0 in Run, which then destroys both windows on the thread that
  // created them, as Win32 requires. The join keeps the members alive until that is done.
  ~Agent() {
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  HWND holder() const { return m_holder; }

  // Hands out a copy, so a caller can go through the reports without the lock while the window
  // procedure appends more.
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_reports;
  }
  // The first report that matches, waiting for it.
  bool WaitReport(const std::function<bool(const Report&)>& match, Report* found = nullptr,
                  std::chrono::milliseconds limit = 60s) {
    return testing_support::WaitFor(
        [&] {
          // Scans from the oldest report at every poll, so one that arrived before the call
          // matches too, and the earliest match is the one returned.
          for (const Report& r : Reports()) {
            if (match(r)) {
              if (found) *found = r;
              return true;
            }
          }
          return false;
        },
        limit);
  }
  // The kind is tested first, so only page calls are decoded as UTF-16; a download record is never
  // read as text.
  bool WaitCall(const std::wstring& call, std::chrono::milliseconds limit = 60s) {
    return WaitReport([&](const Report& r) { return r.kind == kCopyPageCall && Call(r) == call; }, nullptr, limit);
  }
  // Takes off the single NUL that the protocol sends with the text, so that the result compares
  // equal to a plain literal. Escapes are left as sent.
  static std::wstring Call(const Report& r) {
    std::wstring text = utf::WideFromUtf16Le(r.data);
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_reports.clear();
  }

 private:
  // Runs on the agent's thread, inside its message loop. Messages outside the protocol go to
  // DefWindowProcW, which window creation and destruction depend on.
  static LRESULT CALLBACK WrapperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kBrowserCreated || message == kLoadState || message == kLoadError || message == WM_COPYDATA) {
      Report r;
      r.message = message;
      r.id = reinterpret_cast<HWND>(wParam);
      r.lParam = lParam;
      if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        r.kind = copy->dwData;
        // The bytes are copied because the memory behind a WM_COPYDATA is valid only while the
        // message is handled. The lParam kept in the report is then a stale pointer and must not
        // be followed for this message.
        r.data.assign(static_cast<const char*>(copy->lpData), copy->cbData);
      }
      std::lock_guard<std::mutex> guard(s_lock);
      s_reports.push_back(r);
      return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void Run() {
    // Set before the holder is published, so the destructor, which can run only after the
    // constructor's wait, has a thread id to post to.
    m_threadId = GetCurrentThreadId();
    WNDCLASSEXW wrapperClass{};
    wrapperClass.cbSize = sizeof wrapperClass;
    wrapperClass.lpfnWndProc = WrapperProc;
    wrapperClass.lpszClassName = kWrapperWindowName;
    RegisterClassExW(&wrapperClass);
    WNDCLASSEXW holderClass{};
    holderClass.cbSize = sizeof holderClass;
    holderClass.lpfnWndProc = DefWindowProcW;
    holderClass.lpszClassName = L"PageHolder";
    RegisterClassExW(&holderClass);
    // Created before the holder is published: once the Agent is constructed, a host that looks for
    // the wrapper by its class can find it.
    m_wrapper = CreateWindowExW(0, kWrapperWindowName, kWrapperWindowName, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
    HWND holder = CreateWindowExW(0, L"PageHolder", L"holder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
    {
      // Written under the lock that the constructor waits with; otherwise the change could fall
      // between its test and its sleep, and the wake-up would be missed.
      std::lock_guard<std::mutex> guard(s_lock);
      m_holder = holder;
      s_changed.notify_all();
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(holder);
    DestroyWindow(m_wrapper);
  }

  // Static because WrapperProc is a plain callback without an Agent to reach. Two Agents would
  // therefore share one list of reports.
  static std::mutex s_lock;
  static std::condition_variable s_changed;
  static std::vector<Report> s_reports;
  std::thread m_thread;
  DWORD m_threadId = 0;
  HWND m_wrapper = nullptr;
  HWND m_holder = nullptr;
};
std::mutex Agent::s_lock;
std::condition_variable Agent::s_changed;
std::vector<Report> Agent::s_reports;

// The zero margin and the plain 00c000 background let the picture test expect that exact colour in
// a corner pixel. The script stands after the body, so the body's elements exist when it runs.
std::string Page(const std::string& body, const std::string& script = "") {
  return "<!doctype html><html><head><meta charset=utf-8><title>Page</title></head>"
         "<body style='margin:0;background:#00c000'>" +
         body + "<script>" + script + "</script></body></html>";
}

Json::Value Route(const std::string& path, const std::string& body) {
  Json::Value route;
  route["path"] = path;
  route["reply"]["body"] = body;
  return route;
}

// One program folder, X display, web server and agent for the whole program (the Win32 layer
// reads its folders once); a fresh host for every test.
struct Shared {
  // The order matters: web takes its folder from root, so root must be built first. Destruction
  // runs in reverse, so the agent's thread ends first and the folder goes last.
  testing_support::TempRoot root;
  e2e::Xvfb xvfb;
  testing_support::WebApiServer web{root.file("web")};
  Agent agent;
};

class HostTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object is built. A failed assertion here leaves the suite
  // half prepared, which is why SetUp looks at the display again.
  static void SetUpTestSuite() {
    s_shared = new Shared;
    ASSERT_TRUE(s_shared->xvfb.start()) << "Xvfb did not start";
    Json::Value scenario;
    scenario["routes"].append(Route("/page/plain", Page("<h1>plain</h1>")));
    scenario["routes"].append(Route("/page/calls", Page("", "vistamere.call('JS_Loaded', 'a', '', 'c;d');")));
    scenario["routes"].append(Route(
        "/page/button",
        Page("<button style=\"position:fixed;left:0;bottom:0;width:100%;height:40px\" "
             "onclick=\"vistamere.call('JS_Clicked', 'bar')\">save</button>")));
    scenario["routes"].append(Route(
        "/page/flood",
        // Bursts of 1,000 calls: each burst alone is over the limit, however slowly a busy machine
        // runs the timer.
        Page("", "var n = 0; var t = setInterval(function () { for (var i = 0; i < 1000; ++i) "
                 "vistamere.call('JS_Flood', String(n++)); if (n >= 10000) clearInterval(t); }, 100);")));
    // An empty raw reply, closed at once, gives the case of a connection that ends without any
    // HTTP answer.
    Json::Value broken;
    broken["path"] = "/page/broken";
    broken["reply"]["raw"] = "";
    broken["reply"]["close_after"] = 0;
    scenario["routes"].append(broken);
    Json::Value file;
    file["path"] = "/files/report.txt";
    file["reply"]["body"] = "file contents";
    // The attachment disposition makes the browser treat a navigation to this address as a
    // download instead of a page to show.
    file["reply"]["headers"]["Content-Disposition"] = "attachment; filename=\"report.txt\"";
    scenario["routes"].append(file);
    ASSERT_TRUE(s_shared->web.Start(Json::FastWriter().write(scenario)));
  }
  static void TearDownTestSuite() {
    delete s_shared;
    s_shared = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_shared && !s_shared->xvfb.display.empty());
    // The agent is shared between tests; without this, a load state or page call from the previous
    // test's host could satisfy a wait in this one.
    m_agent.Clear();
    // The counter gives each host a log of its own, so text found by a test cannot come from an
    // earlier host.
    m_log = m_root.file("vistamere-" + std::to_string(++s_hosts) + ".log");
    ASSERT_TRUE(m_host.start(testing_support::BinPath("CefExternal/vistamere"), {"-S"},
                             {"DISPLAY=" + s_shared->xvfb.display}, m_log));
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          // Finding the class is not enough, as a window of an earlier host could still be found.
          // The window counts only when its process id is that of the child just started.
          m_hostWindow = FindWindowW(kHostWindowClass, nullptr);
          return m_hostWindow && GetWindowThreadProcessId(m_hostWindow, nullptr) &&
                 [&] {
                   DWORD pid = 0;
                   GetWindowThreadProcessId(m_hostWindow, &pid);
                   return static_cast<int>(pid) == m_host.pid();
                 }();
        },
        60s))
        << HostLog();
  }
  // Also waits for the process to end, so that the next test does not start its host beside this
  // one.
  void TearDown() override {
    m_host.kill();
    m_host.wait(30s);
  }

  std::string HostLog() { return testing_support::ReadFile(m_log); }

  // Sends text as the protocol wants it, with two zero bytes as the UTF-16 NUL counted in the
  // size: L"1" becomes 31 00 00 00, 4 bytes. The call is synchronous, so the local buffer lives
  // long enough. True means only that the host handled the message within 3.5 s; its answer in
  // result is not looked at, so a request that the host drops can still give true.
  bool SendText(ULONG_PTR kind, const std::wstring& text) {
    std::string bytes = utf::Utf16LeFromWide(text);
    bytes.append(2, '\0');
    COPYDATASTRUCT copy{kind, static_cast<DWORD>(bytes.size()), bytes.data()};
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(m_hostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(m_agent.holder()),
                               reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, 3500,
                               &result) != 0;
  }
  bool Load(const std::string& path) { return SendText(kCopyLoadUrl, utf::WideFromUtf8(m_web.url(path))); }
  // Any ended state in the list will do, including that of an earlier load. Clear the reports
  // before a second load or reload, or this returns at once.
  bool WaitLoaded() {
    return m_agent.WaitReport([](const Report& r) { return r.message == kLoadState && r.lParam == 0; });
  }
  // Takes the window from the first creation report since the last Clear, and gives null when none
  // comes within the 60 s limit.
  HWND BrowserWindow() {
    Report created;
    if (!m_agent.WaitReport([](const Report& r) { return r.message == kBrowserCreated; }, &created)) return nullptr;
    return reinterpret_cast<HWND>(created.lParam);
  }

  static Shared* s_shared;
  static int s_hosts;
  // These references are bound when the fixture object is built, which gtest does after
  // SetUpTestSuite, so s_shared is already set.
  testing_support::TempRoot& m_root = s_shared->root;
  testing_support::WebApiServer& m_web = s_shared->web;
  Agent& m_agent = s_shared->agent;
  testing_support::ChildProcess m_host;
  std::string m_log;
  HWND m_hostWindow = nullptr;
};
Shared* HostTest::s_shared = nullptr;
int HostTest::s_hosts = 0;

TEST_F(HostTest, LoadsPageReportsItsWindowAndStatesAndCarriesThePagesOwnCalls) {
  ASSERT_TRUE(Load("/page/calls"));
  HWND browser = BrowserWindow();
  ASSERT_TRUE(browser);
  EXPECT_TRUE(m_agent.WaitReport([](const Report& r) { return r.message == kLoadState && r.lParam == 1; }));
  ASSERT_TRUE(WaitLoaded()) << HostLog();
  // An empty argument stays; a ";" inside one goes escaped, so that the wrapper keeps it whole.
  ASSERT_TRUE(m_agent.WaitCall(L"JS_Loaded;a;;c\\;d")) << HostLog();
  // The holder was the wParam of the load request, and the host has to name the same window in
  // whatever it reports about that browser.
  for (const Report& r : m_agent.Reports()) EXPECT_EQ(r.id, m_agent.holder());
}

TEST_F(HostTest, RunsScriptsInThePageAndReloadsAndClosesItsBrowser) {
  ASSERT_TRUE(Load("/page/plain"));
  HWND browser = BrowserWindow();
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitLoaded()) << HostLog();
  // Covers both directions at once: the Chinese text travels to the page in the script and comes
  // back in the call, and document.title shows that the script ran in the loaded page.
  ASSERT_TRUE(SendText(kCopyRunScript, L"vistamere.call('JS_Echo', document.title, '中文')"));
  ASSERT_TRUE(m_agent.WaitCall(L"JS_Echo;Page;中文")) << HostLog();
  // A script that fails is logged and the page goes on.
  ASSERT_TRUE(SendText(kCopyRunScript, L"this is not script"));
  ASSERT_TRUE(SendText(kCopyRunScript, L"vistamere.call('JS_After')"));
  ASSERT_TRUE(m_agent.WaitCall(L"JS_After")) << HostLog();

  // Drops the ended state of the first load, so that the wait below can be met only by the reload.
  m_agent.Clear();
  PostMessageW(m_hostWindow, kReload, reinterpret_cast<WPARAM>(m_agent.holder()), 0);
  EXPECT_TRUE(WaitLoaded()) << HostLog();

  // The same message has two meanings: with a browser id it closes that browser and its window
  // goes, while with 0 it ends the host, here with exit code 0.
  PostMessageW(m_hostWindow, WM_CLOSE, reinterpret_cast<WPARAM>(m_agent.holder()), 0);
  EXPECT_TRUE(testing_support::WaitFor([&] { return !IsWindow(browser); }, 30s));
  PostMessageW(m_hostWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(m_host.wait(30s), 0) << HostLog();
}

TEST_F(HostTest, FailedLoadsAndAddressesThatAreNotWebAddressesReportAnError) {
  // The first address passes as a web address and fails in the connection; the other two have
  // schemes that the host refuses. The wrapper must get the same error message for both kinds.
  const struct {
    const char* name;
    std::wstring url;
  } cases[] = {
      {"connection closed", utf::WideFromUtf8(m_web.url("/page/broken"))},
      {"file address", L"file:///etc/passwd"},
      {"script address", L"javascript:alert(1)"},
  };
  for (const auto& c : cases) {
    // Without this the error of the previous case would satisfy the wait of the next one.
    m_agent.Clear();
    ASSERT_TRUE(SendText(kCopyLoadUrl, c.url)) << c.name;
    EXPECT_TRUE(m_agent.WaitReport([](const Report& r) { return r.message == kLoadError; })) << c.name << HostLog();
  }
  EXPECT_NE(HostLog().find("only http and https"), std::string::npos);
}

TEST_F(HostTest, ADownloadGoesToAgentdeskAsARecordAndNothingIsSaved) {
  ASSERT_TRUE(Load("/page/plain"));
  ASSERT_TRUE(WaitLoaded());
  const std::string fileUrl = m_web.url("/files/report.txt");
  // The navigation starts from the page's own script, so the download comes out of a browser that
  // already shows a page.
  ASSERT_TRUE(SendText(kCopyRunScript, utf::WideFromUtf8("location.href = '" + fileUrl + "'")));
  Report download;
  ASSERT_TRUE(m_agent.WaitReport([](const Report& r) { return r.kind == kCopyDownload; }, &download)) << HostLog();
  // The record has a fixed size whatever the lengths of its texts: 4 + 260 + 1200 = 1464 bytes.
  ASSERT_EQ(download.data.size(), kRecordBytes);
  uint32_t pid = 0;
  // Copied out rather than read through a cast pointer, since a string's bytes carry no promise of
  // alignment for a uint32_t.
  std::memcpy(&pid, download.data.data(), 4);
  EXPECT_EQ(static_cast<int>(pid), m_host.pid());
  // The comparison stops at the first NUL, so it holds only if the name is terminated inside its
  // field; the same goes for the URL below.
  EXPECT_STREQ(download.data.c_str() + kRecordNameOffset, "report.txt");
  EXPECT_STREQ(download.data.c_str() + kRecordUrlOffset, fileUrl.c_str());
}

TEST_F(HostTest, TheBrowserWindowPlacedByTheWrapperShowsThePage) {
  ASSERT_TRUE(Load("/page/plain"));
  HWND browser = BrowserWindow();
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitLoaded());
  // Plays the wrapper's part: the test process moves and shows a window that belongs to the host,
  // and the host must follow with a picture of the new size.
  ASSERT_TRUE(MoveWindow(browser, 10, 20, 200, 100, TRUE));
  ShowWindow(browser, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(browser));
  // The page's green fills the picture the host published for the holder.
  bool green = testing_support::WaitFor(
      [&] {
        for (const auto& child : win32::foreign::ReadChildren(m_agent.holder())) {
          // Pictures from before the move are passed over. The size test also has to come before
          // the pixel is read, as the index below assumes 200 by 100.
          if (child.window != browser || !child.visible || child.width != 200 || child.height != 100) continue;
          if (child.rect.left != 10 || child.rect.top != 20) continue;
          // Index 100 * 200 - 1 = 19999 is the bottom right pixel, away from the heading, so it
          // shows the bare background. The mask drops the top byte, which is not part of the
          // colour.
          return (child.pixels[100 * 200 - 1] & 0xFFFFFF) == 0x00C000;
        }
        return false;
      },
      60s);
  EXPECT_TRUE(green) << HostLog();
  ShowWindow(browser, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(browser));
}

TEST_F(HostTest, AClickReleasedOnTheBrowserWindowClicksThePagesElementUnderIt) {
  ASSERT_TRUE(Load("/page/button"));
  HWND browser = BrowserWindow();
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitLoaded()) << HostLog();
  ASSERT_TRUE(MoveWindow(browser, 0, 0, 200, 100, TRUE));
  ShowWindow(browser, SW_SHOW);
  // The window has its size once its picture came with it.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        for (const auto& child : win32::foreign::ReadChildren(m_agent.holder())) {
          if (child.window == browser && child.width == 200 && child.height == 100) return true;
        }
        return false;
      },
      60s));
  // The release over the bar along the bottom edge clicks it, where the window shows it: the
  // page may be laid out at another size and its picture scaled to the window.
  PostMessageW(browser, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 98));
  // The point is 2 pixels above the bottom edge so that it hits the bar even when the page is
  // scaled down. Laid out 1000 pixels high, the 40 pixel bar covers rows 96 to 100 of the window,
  // and 98 is still inside.
  PostMessageW(browser, WM_LBUTTONUP, 0, MAKELPARAM(100, 98));
  ASSERT_TRUE(m_agent.WaitCall(L"JS_Clicked;bar")) << HostLog();
  // The log gives the point in window coordinates, as it was sent, not as scaled to the page.
  EXPECT_NE(HostLog().find(": clicked at 100,98"), std::string::npos);
}

TEST_F(HostTest, APageThatCallsTenThousandTimesASecondIsHeldBackAndOthersGoOn) {
  ASSERT_TRUE(Load("/page/flood"));
  // The first call must get through: the limit holds back a page that calls too often, not its
  // calls from the start.
  ASSERT_TRUE(m_agent.WaitCall(L"JS_Flood;0"));
  ASSERT_TRUE(testing_support::WaitFor([&] { return HostLog().find("page calls over the limit") != std::string::npos; },
                                       60s))
      << HostLog();
  // The host still serves its requests. It counts calls as they reach it, and on a busy machine
  // the flood's last ones can reach it late, in the second of a call made long after them: the
  // call that shows the page is heard again comes every 1.5 s until one is.
  ASSERT_TRUE(SendText(kCopyRunScript, L"clearInterval(t); setInterval(function () { vistamere.call('JS_Done'); }, 1500)"));
  EXPECT_TRUE(m_agent.WaitCall(L"JS_Done")) << HostLog();
}

// The processes started by `parent` whose name begins with `name` (as /proc gives it).
std::vector<int> ChildrenNamed(int parent, const std::string& name) {
  // Stays empty when /proc cannot be opened, since the error code overload then gives an empty
  // range instead of throwing.
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string stat = testing_support::ReadFile(entry.path().string() + "/stat");
    // The name stands in parentheses and may itself contain some, so it runs from the first "(" to
    // the last ")".
    const size_t open = stat.find('('), close = stat.rfind(')');
    // Entries of /proc that are not processes, or whose stat reads empty, drop out here. In "123
    // (name) S 77" the parent's id starts 4 characters after the ")", so that position must exist.
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    // After the name: the state, then the parent's id.
    const int ppid = std::atoi(stat.c_str() + close + 4);
    // Compared as a prefix because the kernel cuts this name to 15 characters: WebKitWebProcess
    // appears as WebKitWebProces. The stat line begins with the process id, which is what atoi
    // reads.
    if (ppid == parent && comm.rfind(name, 0) == 0) found.push_back(std::atoi(stat.c_str()));
  }
  return found;
}

TEST_F(HostTest, APageWhoseWebProcessDiesIsReportedAsFailedAndTheNextLoadWorks) {
  ASSERT_TRUE(Load("/page/plain"));
  ASSERT_TRUE(WaitLoaded()) << HostLog();
  std::vector<int> web;
  // The predicate also fills the list, so the ids killed below are those of the poll that
  // succeeded.
  ASSERT_TRUE(testing_support::WaitFor([&] { return !(web = ChildrenNamed(m_host.pid(), "WebKitWebProc")).empty(); },
                                       60s));
  for (int pid : web) kill(pid, SIGKILL);
  EXPECT_TRUE(m_agent.WaitReport([&](const Report& r) { return r.message == kLoadError && r.id == m_agent.holder(); }))
      << HostLog();
  EXPECT_NE(HostLog().find("the page's web process ended (it crashed)"), std::string::npos) << HostLog();
  // The same browser id is used again after the crash. The call comes from the page's script, so
  // it shows that a working web process runs behind it.
  ASSERT_TRUE(Load("/page/calls"));
  EXPECT_TRUE(m_agent.WaitCall(L"JS_Loaded;a;;c\\;d")) << HostLog();
}

TEST_F(HostTest, MalformedRequestsAreLoggedAndDropped) {
  COPYDATASTRUCT unknown{4242, 4, const_cast<char*>("abcd")};
  // Starts at 1 so that the 0 expected below has to come from the host's answer and not from the
  // initial value.
  DWORD_PTR result = 1;
  SendMessageTimeoutW(m_hostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(m_agent.holder()),
                      reinterpret_cast<LPARAM>(&unknown), SMTO_ABORTIFHUNG, 3500, &result);
  EXPECT_EQ(result, 0u);
  // Odd length, no terminator, a browser id that is no window.
  COPYDATASTRUCT odd{kCopyLoadUrl, 3, const_cast<char*>("h\0t")};
  SendMessageTimeoutW(m_hostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(m_agent.holder()),
                      reinterpret_cast<LPARAM>(&odd), SMTO_ABORTIFHUNG, 3500, &result);
  // Encoded without the two zero bytes that SendText would add, and sent below with an id that
  // names no window.
  std::string url = utf::Utf16LeFromWide(utf::WideFromUtf8(m_web.url("/page/plain")));
  COPYDATASTRUCT noWindow{kCopyLoadUrl, static_cast<DWORD>(url.size()), url.data()};
  SendMessageTimeoutW(m_hostWindow, WM_COPYDATA, 0x12345, reinterpret_cast<LPARAM>(&noWindow), SMTO_ABORTIFHUNG,
                      3500, &result);
  // A script for a browser that has no page yet.
  ASSERT_TRUE(SendText(kCopyRunScript, L"1"));
  // An ordinary load after the bad requests shows that the host survived them and still serves
  // this browser id.
  ASSERT_TRUE(Load("/page/calls"));
  EXPECT_TRUE(m_agent.WaitCall(L"JS_Loaded;a;;c\\;d")) << HostLog();
  // Read once, after the page's call has arrived: the requests above were sent synchronously
  // before that load, so their log lines are expected to be there by now.
  const std::string log = HostLog();
  EXPECT_NE(log.find("unknown kind 4242"), std::string::npos) << log;
  EXPECT_NE(log.find("no such window"), std::string::npos) << log;
  EXPECT_NE(log.find("has no page"), std::string::npos) << log;
}

}  // namespace
