// The browser wrapper with the real browser host under Xvfb and pages with real script from
// webapisvc: page controls in windows of this process, the host's reports, restarts, downloads.
#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui_draw/CairoRenderer.h"
#include "dui_testing/UiDriver.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "platform/win32/standin/testshell.h"
#include "testing/WebApiServer.h"
#include "testing/app_folder.h"
#include "testing/support.h"
#include "testing/xdisplay/x_display.h"
#include "ui/shell/CCEFControlUI.h"
#include "ui/shell/CZTCEFWrapper.h"
#include "ui/shell/cef_records.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using dui_testing::UiDriver;
using foundation_test::AppFile;

// Served by the getrand route below and hashed together with kKey by ExpectedToken. The three must
// agree, or the dispatch page answers "denied" instead of "ok".
constexpr const char* kRandom = "R1234abcd";
constexpr const wchar_t* kAccount = L"agent01";
constexpr const wchar_t* kKey = L"login-key-of-agent01";

// The script stands after the body, so elements such as the download link exist when it runs. The
// background colour is the one the picture test looks for. Nothing is escaped: a "</script>"
// inside the script text would end it early.
std::string Page(const std::string& body, const std::string& script = "") {
  return "<!doctype html><html><head><meta charset=utf-8><title>Page</title></head>"
         "<body style='margin:0;background:#00c000'>" +
         body + "<script>" + script + "</script></body></html>";
}

// Sets no query condition, so "/page/calls?y=2" is answered by the route for "/page/calls" as
// well.
Json::Value Route(const std::string& path, const std::string& body) {
  Json::Value route;
  route["path"] = path;
  route["reply"]["body"] = body;
  return route;
}

// The vendor's pages as the tests need them; a page that wants a token answers without its
// script unless the token is the one the site expects.
std::string Scenario(const std::string& expectedToken) {
  Json::Value scenario;
  Json::Value rand;
  rand["path"] = "/vmt2016/ztapi/getrand.php";
  rand["reply"] = std::string("APIResult;") + kRandom + ";";
  scenario["routes"].append(rand);
  // Two routes share this path. The one with query conditions is listed ahead of the unconditional
  // one, so a request with a stale token, or with none, falls through to the "denied" page.
  Json::Value tokenPage = Route("/page/dispatch", Page("<h1>dispatch</h1>", "vistamere.call('JS_Token', 'ok');"));
  tokenPage["query"]["PassPhrase"] = expectedToken;
  tokenPage["query"]["AuthCode"] = expectedToken;
  scenario["routes"].append(tokenPage);
  scenario["routes"].append(Route("/page/dispatch", Page("<h1>denied</h1>", "vistamere.call('JS_Token', 'denied');")));
  // echoBack is defined before JS_Loaded is called. A test that has seen "|a||c" can therefore
  // call echoBack at once. The empty middle argument checks that empty arguments keep their place.
  scenario["routes"].append(Route(
      "/page/calls", Page("", "window.echoBack = function (t) { vistamere.call('JS_Echo', t); };"
                              "vistamere.call('JS_Loaded', 'a', '', 'c');")));
  // An empty raw reply and an immediate close give the browser no page at all, which is how a test
  // gets a load error without a wrong address.
  Json::Value broken;
  broken["path"] = "/page/broken";
  broken["reply"]["raw"] = "";
  broken["reply"]["close_after"] = 0;
  scenario["routes"].append(broken);
  Json::Value file;
  file["path"] = "/files/report.txt";
  file["reply"]["body"] = "file contents";
  // The attachment header makes the browser download the file instead of showing it, and its file
  // name is what the save dialog proposes.
  file["reply"]["headers"]["Content-Disposition"] = "attachment; filename=\"report.txt\"";
  scenario["routes"].append(file);
  scenario["routes"].append(Route(
      "/page/download", Page("<a id=f href='/files/report.txt'>file</a>", "vistamere.call('JS_Loaded');")));
  return Json::FastWriter().write(scenario);
}

// A page control as the windows' subclasses make them: page functions and the load state kept.
class TestPageUI : public CCEFControlUI {
 public:
  explicit TestPageUI(DuiLib::CPaintManagerUI* manager) : CCEFControlUI(manager) {
    // Page calls reach Record only under these names. A record naming another function has no
    // handler and must be dropped.
    for (const wchar_t* name : {L"JS_Loaded", L"JS_Echo", L"JS_Token"}) RegisterPageFunction(name, &Record);
  }
  // The base class takes the state first, then it is noted. The list keeps the order of the
  // states, so a test can check how a load began even after it has finished.
  void SetLoadState(int state) override {
    CCEFControlUI::SetLoadState(state);
    states.push_back(state);
  }
  void OnLoadError() override { ++loadErrors; }
  // The cast holds because only this class's constructor registers Record. Each argument is
  // written with a leading "|": ("a", "", "c") gives "|a||c" and a call without arguments gives an
  // empty string. The function's name is not kept, so calls of different functions with equal
  // arguments look the same.
  static void Record(CCEFControlUI* control, const std::vector<std::wstring>& arguments) {
    auto* self = static_cast<TestPageUI*>(control);
    std::wstring call;
    for (const auto& argument : arguments) call += L"|" + argument;
    self->calls.push_back(call);
  }
  // Compares whole calls, not parts, and looks through everything since the last clear. A test
  // that waits for a repeated call must clear the list first.
  bool Called(const std::wstring& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

  std::vector<int> states;
  std::vector<std::wstring> calls;
  int loadErrors = 0;
};

// A window of this thread with its paint manager and one page control as the root.
class PageWindow {
 public:
  PageWindow() {
    // The static initialiser runs once per process, because a window class name can be registered
    // only once while each test makes windows of its own.
    static const bool registered = [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.lpszClassName = L"CefTestWindow";
      return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    m_window = CreateWindowExW(0, L"CefTestWindow", L"page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                               nullptr, nullptr, nullptr, nullptr);
    // The manager needs the window before it gets a root, and the control needs the manager when
    // it is made. The rectangle, 280 by 200, lies inside the 320 by 240 window and leaves a margin
    // around the page.
    m_manager.Init(m_window);
    page = new TestPageUI(&m_manager);
    m_manager.AttachDialog(page);
    page->SetPos(RECT{20, 10, 300, 210});
    page->SetVisible(true);
  }
  // The manager deletes its root, the page control, after the window.
  ~PageWindow() { DestroyWindow(m_window); }
  HWND hwnd() const { return m_window; }
  // What the window's layout pass does: the control is placed again.
  void Layout() { page->SetPos(RECT{20, 10, 300, 210}); }
  TestPageUI* page = nullptr;

 private:
  HWND m_window = nullptr;
  DuiLib::CPaintManagerUI m_manager;
};

// Pumps this thread's windows until cond holds.
bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit = 60s) {
  // The wrapper's reports arrive as window messages on this thread, so a wait that did not pump
  // would never see them. The condition runs again on each round and should only look, not change
  // anything. The result is false when the limit passes first.
  return testing_support::WaitFor(
      [&] {
        UiDriver::Pump();
        return cond();
      },
      limit);
}

// Gives a program folder what the wrapper needs to start its host: the host program, the skin and
// a configuration that points at the test's web server. The start test calls it late on purpose,
// after a first start has failed for want of the program.
void PrepareProgramFolder(const std::string& app, int webPort) {
  std::error_code ec;
  std::filesystem::create_directories(app + "/CefExternal", ec);
  std::filesystem::create_directories(app + "/skin", ec);
  testing_support::InstallPrograms(app, {"CefExternal/vistamere", "skin/skin.zip"});
  testing_support::WriteFile(app + "/config.ini",
                             "[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=" + std::to_string(webPort) + "\r\n");
}

// Gone, or ended and not yet reaped by its parent (the program that started it).
bool Ended(DWORD pid) {
  // Signal 0 sends nothing and only asks whether the process exists.
  if (kill(static_cast<pid_t>(pid), 0) != 0) return true;
  const std::string stat = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold spaces or parentheses, so the last
  // ")" is the one to look for. In "1234 (vistamere) Z 1" it is at index 15 and the state letter
  // at 17. An empty text, from a process that vanished in between, counts as not ended until the
  // next call.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The process id stays 0 when the window is null, and callers check for that before they use it.
DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

std::string LogText(const std::string& folder = AppFile("log")) { return foundation_test::LogFolderText(folder); }

struct Shared {
  e2e::Xvfb xvfb;
  testing_support::WebApiServer web{AppFile("web")};
};

// The tests share one display, one web server, one wrapper and its host. Requests and log lines
// pile up over the whole suite, so a test tells its own requests apart by their query, such as
// "y=2".
class CefWrapperTest : public ::testing::Test {
 protected:
  static std::string ExpectedToken() {
    // The server's random text comes first and the login key follows without a separator. A page
    // that wants a token accepts only this value.
    return Md5Hex(std::string(kRandom) + WideToAnsi(kKey));
  }
  static void SetUpTestSuite() {
    s_shared = new Shared;
    ASSERT_TRUE(s_shared->xvfb.start());
    // The order matters: the host inherits DISPLAY from this process, and the configuration needs
    // the port that the server has only after its start. The wrapper comes after both.
    setenv("DISPLAY", s_shared->xvfb.display.c_str(), 1);
    ASSERT_TRUE(s_shared->web.Start(Scenario(ExpectedToken())));
    PrepareProgramFolder(AppFile(""), s_shared->web.port());
    std::filesystem::create_directories(AppFile("log"));
    CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
    DuiLib::CResourceStore::Instance().Reset();  // the skin archive of this folder
    CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
    ASSERT_TRUE(wrapper);
    wrapper->SetCredentials(kAccount, kKey);
  }
  static void TearDownTestSuite() {
    delete s_shared;
    s_shared = nullptr;
  }
  void SetUp() override {
    // The host is a real process and the watchdog runs in real time, so a clock moved by hand
    // would not bring them forward.
    UiDriver::UseRealClock();
    ASSERT_TRUE(s_shared && CZTCEFWrapper::Instance());
    // A test before this one may have ended the host, as the download does, so each test waits
    // until a host window is there.
    ASSERT_TRUE(PumpUntil([] { return IsWindow(CZTCEFWrapper::Instance()->GetHostWindow()); }));
  }
  static std::wstring Url(const std::string& path) { return utf::WideFromUtf8(s_shared->web.url(path)); }
  static size_t RequestsOf(const std::string& path) {
    size_t count = 0;
    for (const auto& request : s_shared->web.Requests()) count += request["path"].asString() == path;
    return count;
  }

  static Shared* s_shared;
};
Shared* CefWrapperTest::s_shared = nullptr;

TEST_F(CefWrapperTest, PageCallsFromThePagesOwnScriptReachTheControlAndScriptsRoundTrip) {
  PageWindow window;
  window.page->LoadUrl(Url("/page/calls"), Url("/page/calls"));
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|a||c"); }));
  // The page's script runs while the page is still loading, so its call can arrive before the
  // loaded state does. Hence a second wait.
  ASSERT_TRUE(PumpUntil([&] { return window.page->GetLoadState() == CCEFControlUI::kLoaded; }));
  EXPECT_EQ(window.page->states.front(), CCEFControlUI::kLoading);
  EXPECT_TRUE(CZTCEFWrapper::Instance()->BrowserWindowOf(window.hwnd()));
  // A customer's text goes into the script as a string, never as code, and comes back whole:
  // its ";" and its backslashes, lone, doubled, before a ";" and at its end, are not cut or lost.
  const std::vector<std::wstring> texts = {
      L"it's \\ a\n'); vistamere.call('JS_Loaded', 'evil'); ('",
      L"C:\\dir\\;x\\\\;\\\\\\;y \\",
      L"{\"a\":\"x\\\"y\\\\n\"}",
      L";",
  };
  for (const std::wstring& text : texts) {
    window.page->CallScript(L"echoBack", {text});
    // Waiting for each text before sending the next keeps the failure message to the point. The
    // list is never empty here, since the page's first call is already in it.
    ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|" + text); }))
        << WideToUtf8(text) << "; last call: " << WideToUtf8(window.page->calls.back());
  }
  EXPECT_FALSE(window.page->Called(L"|evil"));
}

TEST_F(CefWrapperTest, AFailedLoadReachesTheControlAndOnlyWebAddressesAreLoaded) {
  PageWindow window;
  window.page->LoadUrl(Url("/page/broken"), Url("/page/broken"));
  ASSERT_TRUE(PumpUntil([&] { return window.page->loadErrors > 0; }));
  // The count is taken as it stands, since only a change after the refused address matters.
  const int errors = window.page->loadErrors;
  window.page->LoadFixedUrl(L"file:///etc/passwd");
  UiDriver::Pump();
  EXPECT_EQ(window.page->loadErrors, errors);  // never sent
  EXPECT_NE(LogText().find("only http and https pages are loaded"), std::string::npos);
}

TEST_F(CefWrapperTest, AKilledHostIsRestartedAndEveryPageReloadedUnderAFreshToken) {
  PageWindow window;
  PageWindow fixed;
  // The first address is loaded as given, with a stale token, and is denied. The second, without a
  // token, is the one a reload builds on by adding a fresh token, so the later "ok" can come only
  // from the reload.
  window.page->LoadUrl(Url("/page/dispatch?x=1&PassPhrase=old&AuthCode=old"), Url("/page/dispatch?x=1"));
  fixed.page->LoadFixedUrl(Url("/page/calls?y=2"));
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|denied") && fixed.page->Called(L"|a||c"); }));
  const HWND oldHost = CZTCEFWrapper::Instance()->GetHostWindow();
  const DWORD oldPid = ProcessOf(oldHost);
  // This must stop the test before the kill: process id 0 would send SIGKILL to the whole process
  // group, the test program included.
  ASSERT_GT(oldPid, 0u);
  ASSERT_EQ(kill(static_cast<pid_t>(oldPid), SIGKILL), 0);
  // Cleared so that the calls of the first load cannot satisfy the wait below.
  window.page->calls.clear();
  fixed.page->calls.clear();
  // The watchdog notices within five seconds; the pages come back, the token one accepted.
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|ok") && fixed.page->Called(L"|a||c"); }, 90s));
  const HWND newHost = CZTCEFWrapper::Instance()->GetHostWindow();
  EXPECT_NE(ProcessOf(newHost), oldPid);
  bool fixedReload = false;
  // The first load of this page had the query "y=2" alone, so the prefix "y=2&Reload=" picks out
  // the reload. A fixed address is reloaded without any token.
  for (const auto& request : s_shared->web.Requests()) {
    const std::string query = request["query"].asString();
    if (request["path"].asString() == "/page/calls" && query.find("y=2&Reload=") == 0) {
      fixedReload = query.find("PassPhrase") == std::string::npos;
    }
  }
  EXPECT_TRUE(fixedReload);
  // The browsers are placed again over their controls.
  ASSERT_TRUE(PumpUntil([&] {
    HWND browser = CZTCEFWrapper::Instance()->BrowserWindowOf(window.hwnd());
    return browser && IsWindowVisible(browser);
  }));
  const std::string log = LogText();
  EXPECT_NE(log.find("vistamere crashed, restart and reload url"), std::string::npos);
  // Neither the token nor the login key may appear in the log, although the reloaded address
  // carried the token.
  EXPECT_EQ(log.find(ExpectedToken()), std::string::npos);
  EXPECT_EQ(log.find(utf::Utf8FromWide(kKey)), std::string::npos);
}

TEST_F(CefWrapperTest, TheVisibilityStagesReloadAShownPageOnceAndLeaveAHiddenOneAlone) {
  PageWindow shown;
  PageWindow hidden;
  shown.page->LoadUrl(Url("/page/calls?shown=1"), Url("/page/calls?shown=1"));
  hidden.page->LoadUrl(Url("/page/calls?hidden=1"), Url("/page/calls?hidden=1"));
  ASSERT_TRUE(PumpUntil([&] { return shown.page->Called(L"|a||c") && hidden.page->Called(L"|a||c"); }));
  shown.Layout();
  hidden.page->SetVisible(false);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(CZTCEFWrapper::Instance()->BrowserWindowOf(hidden.hwnd())); }));
  // Both pages have loaded once by now. With the lists empty, any further call means a reload.
  shown.page->calls.clear();
  hidden.page->calls.clear();
  shown.page->CheckVisibleLater();
  hidden.page->CheckVisibleLater();
  ASSERT_TRUE(PumpUntil([&] { return shown.page->Called(L"|a||c"); }));
  // Well after the last stage: the hidden page was not reloaded.
  PumpUntil([] { return false; }, 3s);
  EXPECT_TRUE(hidden.page->calls.empty());
  EXPECT_EQ(shown.page->calls.size(), 1u);
}

TEST_F(CefWrapperTest, TheWindowsPictureShowsItsPage) {
  PageWindow window;
  window.page->LoadUrl(Url("/page/calls"), Url("/page/calls"));
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|a||c"); }));
  window.Layout();
  // Asked repeatedly, because the browser paints in its own time after the script has run.
  bool green = PumpUntil([&] {
    dui_draw::Picture picture;
    if (!dui_draw::RenderWindow(window.hwnd(), &picture, nullptr)) return false;
    // Inside the control's rectangle: the page's background.
    const uint32_t pixel = picture.pixels[static_cast<size_t>(100) * static_cast<size_t>(picture.width) + 150];
    return (pixel & 0xFFFFFF) == 0x00C000;
  });
  EXPECT_TRUE(green);
}

TEST_F(CefWrapperTest, ADownloadIsSavedWhereTheAgentChoseWithItsNotice) {
  std::vector<win32::testshell::FileDialogRequest> dialogs;
  UiDriver::AnswerFileDialogs([&](const win32::testshell::FileDialogRequest& request) {
    dialogs.push_back(request);
    return std::vector<std::wstring>{L"C:\\chosen\\saved.txt"};
  });
  std::error_code ec;
  std::filesystem::create_directories(foundation_test::NativeRoot() + "/chosen", ec);
  // A file left by an earlier run would satisfy the wait for the contents before anything was
  // downloaded.
  std::filesystem::remove(foundation_test::NativeRoot() + "/chosen/saved.txt", ec);
  PageWindow window;
  window.page->LoadUrl(Url("/page/download"), Url("/page/download"));
  // JS_Loaded is called without arguments on this page, which Record notes as an empty string.
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L""); }));
  const DWORD oldPid = ProcessOf(CZTCEFWrapper::Instance()->GetHostWindow());
  // The function "name" may be a whole expression; the host calls it with the given arguments,
  // here none.
  window.page->CallScript(L"document.getElementById('f').click", {});
  // Compares the contents and not just the file's existence, so a file that is only partly written
  // does not end the wait.
  ASSERT_TRUE(PumpUntil([&] { return testing_support::ReadFile(foundation_test::NativeRoot() + "/chosen/saved.txt") ==
                                     "file contents"; }));
  // The handler refers to the local list of dialogs and must not stay installed once this function
  // returns.
  UiDriver::AnswerFileDialogs(nullptr);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].initialFile, L"report.txt");
  EXPECT_TRUE(dialogs[0].save);
  ASSERT_TRUE(PumpUntil([] { return UiDriver::FindWindow(L"CZTNotifyWindow").Exists(); }));
  EXPECT_EQ(UiDriver::FindWindow(L"CZTNotifyWindow").Control(L"text_content").Text(), L"文件\rsaved.txt\r下载成功");  // a rich edit keeps CR for a line break
  DestroyWindow(UiDriver::FindWindow(L"CZTNotifyWindow").hwnd());
  // The host that asked was ended and another one started.
  ASSERT_TRUE(PumpUntil([&] {
    HWND host = CZTCEFWrapper::Instance()->GetHostWindow();
    return IsWindow(host) && ProcessOf(host) != oldPid && Ended(oldPid);
  }, 90s));
}

// What a host gone wrong could send: every kind of record, broken.
TEST_CHILD_MODE(cef_bad_host) {
  HWND wrapper = FindWindowW(CZTCEFWrapper::kWindowName, CZTCEFWrapper::kWindowName);
  if (!wrapper) return 2;
  // The send returns once the wrapper has handled the record, so the bytes need to live only that
  // long. The time limit keeps this process from hanging if the wrapper never answers.
  auto send = [&](ULONG_PTR kind, const std::string& bytes, WPARAM id) {
    COPYDATASTRUCT copy{kind, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
    DWORD_PTR result = 0;
    SendMessageTimeoutW(wrapper, WM_COPYDATA, id, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000, &result);
  };
  // Read as hexadecimal, to match the "%llx" with which the parent test writes the window handle.
  const WPARAM id = std::strtoull(args.at(0).c_str(), nullptr, 16);
  send(9999, "unknown", id);
  send(CZTCEFWrapper::kCopyPageCall, "", id);
  // The text is taken as a C string and ends at the zero, so a single byte, "J", is sent: half of
  // a UTF-16 character.
  send(CZTCEFWrapper::kCopyPageCall, "J\0S", id);                 // odd length, no terminator
  send(CZTCEFWrapper::kCopyPageCall, std::string(1 << 20, 'x'), id);  // a megabyte of one name
  send(CZTCEFWrapper::kCopyPageCall, utf::Utf16LeFromWide(L"JS_Echo;from a stranger"), 0x4242);
  send(CZTCEFWrapper::kCopyDownload, "short", id);              // no address: refused
  // Exactly the full record size, so a check of the length alone lets it through. Text fields must
  // still not be read past their ends.
  std::string record(ZTCEFDownloadRecord::kBytes, 'A');          // nothing terminated
  send(CZTCEFWrapper::kCopyDownload, record, id);
  PostMessageW(wrapper, CZTCEFWrapper::kMsgDownloaded, 1, 0x12345678);  // no record of ours
  PostMessageW(wrapper, CZTCEFWrapper::kMsgEndHost, 0, 1);              // not the host: init stays
  PostMessageW(wrapper, CZTCEFWrapper::kMsgLoadState, 0x4242, 1);
  // A valid record comes last. Its arrival shows that the broken ones before it did not stop the
  // wrapper from serving the page.
  send(CZTCEFWrapper::kCopyPageCall, utf::Utf16LeFromWide(L"JS_Echo;after"), id);
  return 0;
}

TEST_F(CefWrapperTest, MalformedOversizedAndUnknownRecordsAreDroppedAndNothingElseIsLost) {
  PageWindow window;
  window.page->LoadUrl(Url("/page/calls"), Url("/page/calls"));
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|a||c"); }));
  window.page->calls.clear();
  const HWND host = CZTCEFWrapper::Instance()->GetHostWindow();
  testing_support::ChildProcess child;
  char id[32];
  std::snprintf(id, sizeof id, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window.hwnd())));
  ASSERT_TRUE(child.startChild("cef_bad_host", {id}));
  // Pumping has to come before the wait for the child: its sends are answered by this thread, and
  // a blocked thread would let each of them run into its five-second limit.
  ASSERT_TRUE(PumpUntil([&] { return window.page->Called(L"|after"); }));
  EXPECT_EQ(child.wait(30s), 0);
  // The megabyte name had no function; the stranger's id is no control; the page still works.
  EXPECT_FALSE(window.page->Called(L"|from a stranger"));
  window.page->CallScript(L"echoBack", {L"still here"});
  EXPECT_TRUE(PumpUntil([&] { return window.page->Called(L"|still here"); }));
  // Signal 0 only asks. EPERM also means that process 1 exists, just not as one this user may
  // signal.
  EXPECT_EQ(kill(1, 0) == 0 || errno == EPERM, true);  // process 1 was not ended
  EXPECT_EQ(CZTCEFWrapper::Instance()->GetHostWindow(), host);  // nor the host restarted
  const std::string log = LogText();
  EXPECT_NE(log.find("process 1 is not the browser host"), std::string::npos);
  EXPECT_NE(log.find("a download result for no download of this program was ignored"), std::string::npos);
}

// A wrapper of its own in a process of its own: the host is missing at first, then installed;
// the requests made meanwhile reach the page; the release ends the host.
TEST_CHILD_MODE(cef_start) {
  // The module folder is set before the wrapper is first asked for, so that its configuration and
  // host program come from app2, which starts out empty. Each failure below returns its own
  // number, so the exit code names the step that failed.
  SetModuleFolderForTest(L"C:\\app2\\");
  const std::string app = foundation_test::NativeRoot() + "/app2";
  std::filesystem::remove_all(app);
  std::filesystem::create_directories(app);
  std::filesystem::create_directories(app + "/log");
  CZTLog::GetInstance().Start(L"C:\\app2\\log\\", true);
  testing_support::WriteFile(app + "/config.ini", "[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=" + args.at(1) + "\r\n");
  CZTCEFWrapper* wrapper = CZTCEFWrapper::Instance();
  if (!wrapper || wrapper->GetHostWindow()) return 10;
  PageWindow window;
  window.page->LoadUrl(utf::WideFromUtf8(args.at(0)), utf::WideFromUtf8(args.at(0)));
  // Without a host the request must be kept in the queue, neither sent nor lost.
  if (wrapper->QueuedRequests() == 0) return 11;
  PrepareProgramFolder(app, std::atoi(args.at(1).c_str()));
  // Queued too, and so started: the later page is the one that shows.
  window.page->LoadUrl(utf::WideFromUtf8(args.at(2)), utf::WideFromUtf8(args.at(2)));
  if (!PumpUntil([&] { return window.page->Called(L"|denied"); })) {
    std::fprintf(stderr, "the wrapper's log:\n%s\n", LogText(app + "/log").c_str());
    return 12;
  }
  if (wrapper->QueuedRequests() != 0) return 13;
  // The process id is taken before the release, since the wrapper cannot be asked afterwards.
  const DWORD host = ProcessOf(wrapper->GetHostWindow());
  if (!host) return 14;
  CZTCEFWrapper::Release();
  // After the release Instance gives null and does not make a new wrapper.
  if (CZTCEFWrapper::Instance()) return 15;
  // This process started the host and may not have reaped it yet, which is why Ended accepts a
  // zombie.
  if (!testing_support::WaitFor([&] { return Ended(host); }, 30s)) return 16;
  const std::string log = LogText(app + "/log");
  if (log.find("CreateProcess [C:\\app2\\CefExternal\\vistamere.exe -S] fail") == std::string::npos) return 17;
  if (log.find("CEFWrapper Release") == std::string::npos) return 18;
  return 0;
}

TEST(CefWrapperStartTest, RequestsWaitForAHostThatIsStartedLaterAndTheReleaseEndsIt) {
  e2e::Xvfb xvfb;
  ASSERT_TRUE(xvfb.start());
  testing_support::WebApiServer web(AppFile("web-start"));
  ASSERT_TRUE(web.Start(Scenario("")));
  const std::string runtime = foundation_test::NativeRoot() + "/runtime-start";
  std::filesystem::create_directories(runtime);
  testing_support::ChildProcess child;
  // The child gets the first page, the port and the later page, in the order in which it reads its
  // arguments. The display and runtime folder are passed to the child alone and leave this
  // process's environment as it is.
  ASSERT_TRUE(child.startChild("cef_start", {web.url("/page/calls"), std::to_string(web.port()), web.url("/page/dispatch?k=1")},
                               {"DISPLAY=" + xvfb.display, "AGENTDESK_RUNTIME_DIR=" + runtime},
                               AppFile("cef_start.out")));
  // The limit has to exceed the child's own waits, 60 seconds for the page and 30 for the host's
  // end, so that the child can report its own failure number.
  EXPECT_EQ(child.wait(120s), 0) << testing_support::ReadFile(AppFile("cef_start.out"));
}

}  // namespace
