#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "platform/win32/standin/testkeyboard.h"
#include "platform/win32/standin/message_origin.h"
#include "platform/win32/standin/window_census.h"
#include "testing/support.h"
#include "window_wire.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
namespace ts = testing_support;
namespace wire = win32::window::wire;

// On the thread that makes it: a window this test leaves to its thread's end on purpose, which
// the leak check would otherwise report.
#if defined(__SANITIZE_ADDRESS__)
struct LeftOnPurpose {
  LeftOnPurpose() { __lsan_disable(); }
  ~LeftOnPurpose() { __lsan_enable(); }
};
#else
struct LeftOnPurpose {
  LeftOnPurpose() {}
  ~LeftOnPurpose() {}
};
#endif

constexpr ULONG_PTR kCommandLineKind = 2231;
constexpr UINT kPing = WM_USER + 7;     // posted: wParam and lParam are checked
constexpr UINT kAsk = WM_USER + 8;      // sent: the handler answers a number
constexpr UINT kNested = WM_USER + 9;   // sent back to the sender while it waits
constexpr UINT kDie = WM_USER + 10;     // sent: the receiver is killed in the middle of its handler
constexpr LRESULT kAskAnswer = 9;
const wchar_t kProbeClass[] = L"AgentdeskProbeWnd";

DWORD ThisThread() { return static_cast<DWORD>(gettid()); }

void RegisterClassOnce(LPCWSTR name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  if (!RegisterClassExW(&wc)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  }
}

HWND MakeWindow(LPCWSTR className, LPCWSTR title, HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW,
                void* param = nullptr) {
  return CreateWindowExW(0, className, title, style, 0, 0, 100, 50, parent, nullptr, nullptr, param);
}

void DispatchAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps this thread's queue until cond holds or the time-out passes.
bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    DispatchAll();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

int RunMessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == 0 ? static_cast<int>(msg.wParam) : -1;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Small data in full, large data by its size and a checksum.
std::string Summary(const std::string& bytes) {
  if (bytes.size() <= 16) return ToHex(bytes);
  uint32_t hash = 2166136261u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
  return std::to_string(bytes.size()) + "/" + std::to_string(hash);
}

// Holds the calling thread (and the threads it starts afterwards) to the first processor this
// process may use. A sender and a receiver on one processor take turns as on a loaded machine:
// each post is served by a thread of its own, and their order is then put to the test.
void HoldToFirstProcessor() { ts::HoldThisThreadTo(ts::AllowedProcessors(1)); }

// ---- the other process ----

struct ProbeLog {
  std::string text;
};
ProbeLog g_probe;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
      g_probe.text += "copy " + std::to_string(data->dwData) + " " + Summary(bytes) + ";";
      // As a reply travels: to the window that the sender named in wParam, while it still waits.
      LRESULT nested = SendMessageW(reinterpret_cast<HWND>(wParam), kNested, 0, 0);
      return 1000 + static_cast<LRESULT>(data->cbData) + nested;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      g_probe.text += (message == WM_KEYDOWN ? "key " : "char ") + std::to_string(wParam) + ";";
      return 0;
    case kPing:
      g_probe.text += "ping " + std::to_string(wParam) + " " + std::to_string(lParam) + ";";
      PostQuitMessage(0);
      return 0;
    case kAsk:
      return kAskAnswer;
    case kDie:
      raise(SIGKILL);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// args: title, and the file that gets what the window saw (a window that only answers kAsk
// runs until it is killed when no file is given).
TEST_CHILD_MODE(window_owner) {
  if (args.empty()) return 2;
  HoldToFirstProcessor();  // before any thread starts: they all share it
  RegisterClassOnce(kProbeClass, ProbeProc);
  std::wstring title = utf::WideFromUtf8(args[0]);
  if (!MakeWindow(kProbeClass, title.c_str())) return 3;
  int code = RunMessageLoop();
  if (args.size() > 1 && !ts::WriteFile(args[1], g_probe.text)) return 4;
  return code;
}

HWND WaitForProbe(const std::wstring& title, ts::ChildProcess& child) {
  HWND found = nullptr;
  ts::WaitFor([&] { return (found = FindWindowW(kProbeClass, title.c_str())) != nullptr || !child.running(); }, 20s);
  return found;
}

LRESULT CALLBACK ReplyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNested) return 5;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32WindowProcesses, FoundWindowOfOtherProcessGetsCopyDataAndPostedMessage) {
  ts::TempRoot scratch(false);
  const std::string seen = scratch.file("seen.txt");
  ts::ChildProcess child;
  ASSERT_TRUE(child.startChild("window_owner", {"probe one", seen}, {}, scratch.file("child.log")));
  HWND remote = WaitForProbe(L"PROBE ONE", child);  // titles compare without case
  ASSERT_NE(remote, nullptr);

  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(remote, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child.pid()));
  EXPECT_TRUE(IsWindow(remote));

  RegisterClassOnce(L"AgentdeskReplyWnd", ReplyProc);
  HWND reply = MakeWindow(L"AgentdeskReplyWnd", L"", HWND_MESSAGE, 0);
  ASSERT_NE(reply, nullptr);
  const std::string bytes("ab\0\xff\x01z", 6);
  COPYDATASTRUCT data{kCommandLineKind, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
  // The handler's result, which includes what this thread answered to the nested send.
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(reply), reinterpret_cast<LPARAM>(&data),
                                  SMTO_NORMAL, 20000, &result));
  EXPECT_EQ(result, static_cast<DWORD_PTR>(1000 + 6 + 5));
  // Far more than a socket buffer holds, so that it travels in many pieces.
  std::string large(3 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + (i >> 12));
  COPYDATASTRUCT largeData{2232, static_cast<DWORD>(large.size()), large.data()};
  EXPECT_TRUE(SendMessageTimeoutW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(reply),
                                  reinterpret_cast<LPARAM>(&largeData), SMTO_NORMAL, 20000, &result));
  EXPECT_EQ(result, static_cast<DWORD_PTR>(1000 + large.size() + 5));
  // Keys may be posted to another program's window, in order with its other messages: a typed
  // line arrives as typed.
  std::string typed;
  std::thread([&] {
    HoldToFirstProcessor();
    EXPECT_TRUE(PostMessageW(remote, WM_KEYDOWN, VK_RETURN, 1)) << GetLastError();
    for (int i = 0; i < 200; ++i) {
      const char c = static_cast<char>('a' + i % 26);
      EXPECT_TRUE(PostMessageW(remote, WM_CHAR, static_cast<WPARAM>(c), 1)) << GetLastError();
      typed += "char " + std::to_string(static_cast<int>(c)) + ";";
    }
    EXPECT_TRUE(PostMessageW(remote, kPing, 77, -3)) << GetLastError();
  }).join();

  ASSERT_EQ(child.wait(20s), 0) << ts::ReadFile(scratch.file("child.log"));
  EXPECT_EQ(ts::ReadFile(seen),
            "copy 2231 616200ff017a;copy 2232 " + Summary(large) + ";key 13;" + typed + "ping 77 -3;");
  EXPECT_EQ(FindWindowW(kProbeClass, L"probe one"), nullptr);
  EXPECT_FALSE(IsWindow(remote));
}

TEST(Win32WindowProcesses, WindowOfKilledProcessIsGoneAndSendingFails) {
  ts::ChildProcess child;
  ASSERT_TRUE(child.startChild("window_owner", {"doomed"}));
  HWND remote = WaitForProbe(L"doomed", child);
  ASSERT_NE(remote, nullptr);
  ASSERT_EQ(SendMessageW(remote, kAsk, 0, 0), kAskAnswer);

  // The receiver dies in the handler: the waiting sender is released, without a time-out.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(remote, kDie, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  ASSERT_EQ(child.wait(10s), 128 + SIGKILL);
  DWORD_PTR result = 1;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(remote, kAsk, 0, 0, SMTO_ABORTIFHUNG, 3000, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(SendMessageW(remote, kAsk, 0, 0), 0);  // no time-out at all, and still no hang
  EXPECT_FALSE(PostMessageW(remote, kPing, 0, 0));
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(GetWindowThreadProcessId(remote, nullptr), 0u);
  EXPECT_EQ(FindWindowW(kProbeClass, nullptr), nullptr);
  // The search removed the socket the dead process left behind.
  std::string socketPath = win32::RuntimeFolder() + "/windows/" + std::to_string(child.pid()) + ".sock";
  struct stat st;
  EXPECT_NE(stat(socketPath.c_str(), &st), 0);
}

TEST(Win32WindowProcesses, SendToStoppedProcessTimesOut) {
  ts::ChildProcess child;
  ASSERT_TRUE(child.startChild("window_owner", {"sleepy"}));
  HWND remote = WaitForProbe(L"sleepy", child);
  ASSERT_NE(remote, nullptr);
  child.kill(SIGSTOP);
  DWORD_PTR result = 1;
  EXPECT_EQ(SendMessageTimeoutW(remote, kAsk, 0, 0, SMTO_NORMAL, 300, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  child.kill(SIGCONT);
  EXPECT_EQ(SendMessageW(remote, kAsk, 0, 0), kAskAnswer);
}

// Writes raw bytes to the message socket of a process and returns what came back.
std::string Exchange(uint32_t pid, const std::string& bytes) {
  std::string path = win32::RuntimeFolder() + "/windows/" + std::to_string(pid) + ".sock";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "no socket";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)written;
    shutdown(fd, SHUT_WR);
    char buffer[64];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  } else {
    answer = "no connection";
  }
  close(fd);
  return answer;
}

wire::Request RequestTo(HWND window, wire::Kind kind, UINT message, uint64_t lParam = 0) {
  wire::Request request;
  request.kind = kind;
  request.window = reinterpret_cast<uintptr_t>(window);
  request.message = message;
  request.lParam = lParam;
  return request;
}

TEST(Win32WindowProcesses, GarbageOnTheSocketIsDroppedAndPointerMessagesRefused) {
  ts::TempRoot scratch(false);
  const std::string log = scratch.file("child.log");
  ts::ChildProcess child;
  ASSERT_TRUE(child.startChild("window_owner", {"sturdy"}, {}, log));
  HWND remote = WaitForProbe(L"sturdy", child);
  ASSERT_NE(remote, nullptr);
  const uint32_t pid = static_cast<uint32_t>(child.pid());

  std::string header = wire::EncodeRequest(RequestTo(remote, wire::Kind::kSend, kAsk), "");
  std::string badVersion = header;
  badVersion[4] = 9;
  std::string hugePayload = header;
  std::memset(&hugePayload[48], 0xff, 4);
  std::string badFind = wire::EncodeRequest(RequestTo(nullptr, wire::Kind::kFind, 0), std::string("\x10\0\0\0ab", 6));
  const std::string dropped[] = {
      "GET / HTTP/1.0\r\n\r\n and then some more bytes to fill a header of fifty-two bytes",
      badVersion,
      hugePayload,
      header.substr(0, 20),  // cut short, then the peer hangs up
      wire::EncodeRequest(RequestTo(remote, wire::Kind::kPost, kPing), "payload on a post"),
      badFind,
  };
  for (const std::string& bytes : dropped) EXPECT_EQ(Exchange(pid, bytes), "") << ToHex(bytes.substr(0, 8));

  // A pointer of another process would be read by the handler: such messages never cross.
  wire::Reply refused{ERROR_ACCESS_DENIED, 0};
  const std::string pointerMessages[] = {
      wire::EncodeRequest(RequestTo(remote, wire::Kind::kSend, WM_SETTEXT, 0x1234), ""),
      wire::EncodeRequest(RequestTo(remote, wire::Kind::kPost, WM_COPYDATA, 0x1234), ""),
      wire::EncodeRequest(RequestTo(remote, wire::Kind::kPost, WM_TIMER, 0x1234), ""),
  };
  for (const std::string& bytes : pointerMessages) EXPECT_EQ(Exchange(pid, bytes), wire::EncodeReply(refused));

  EXPECT_EQ(SendMessageW(remote, kAsk, 0, 0), kAskAnswer);  // still serving
  // A click carries only its point: another program may post it, as a person's mouse would.
  EXPECT_TRUE(PostMessageW(remote, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4)));
  EXPECT_TRUE(PostMessageW(remote, WM_LBUTTONUP, 0, MAKELPARAM(3, 4)));
  EXPECT_TRUE(PostMessageW(remote, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4)));
  EXPECT_TRUE(PostMessageW(remote, WM_RBUTTONUP, 0, MAKELPARAM(3, 4)));
  child.kill(SIGKILL);
  child.wait(10s);
  std::string text = ts::ReadFile(log);
  EXPECT_NE(text.find("win32: message socket: dropped a request: bad magic"), std::string::npos) << text;
  EXPECT_NE(text.find("over the limit"), std::string::npos) << text;
}

// ---- one process ----

struct Trace {
  std::vector<std::string> events;
  LPVOID createParam = nullptr;
  std::wstring createTitle;
  LRESULT createResult = 0;
};
Trace g_trace;

LRESULT CALLBACK TraceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) DefWindowProcW(window, message, wParam, lParam);  // takes the title
  wchar_t title[32] = L"";
  GetWindowTextW(window, title, 32);
  std::string name = utf::Utf8FromWide(title);
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      g_trace.createParam = create->lpCreateParams;
      g_trace.createTitle = create->lpszName ? create->lpszName : L"";
      g_trace.events.push_back("nccreate " + name);
      return TRUE;
    }
    case WM_CREATE:
      g_trace.events.push_back("create " + name);
      return g_trace.createResult;
    case WM_DESTROY:
      g_trace.events.push_back("destroy " + name);
      PostMessageW(window, kPing, 0, 0);  // never delivered: the window is gone by then
      return 0;
    case WM_NCDESTROY:
      g_trace.events.push_back("ncdestroy " + name);
      return 0;
    case kPing:
      g_trace.events.push_back("ping " + name);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

TEST(Win32Window, CreationAndDestructionDeliverTheirMessages) {
  RegisterClassOnce(L"TraceWnd", TraceProc);
  int param = 0;
  HWND parent = MakeWindow(L"tracewnd", L"parent", nullptr, WS_OVERLAPPEDWINDOW, &param);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(g_trace.createParam, &param);
  EXPECT_EQ(g_trace.createTitle, L"parent");
  HWND child = MakeWindow(L"TraceWnd", L"child", parent, WS_CHILD);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  HWND popup = MakeWindow(L"TraceWnd", L"popup", parent, WS_POPUP);  // owned by parent
  ASSERT_NE(popup, nullptr);
  PostMessageW(parent, kPing, 0, 0);
  DispatchAll();

  EXPECT_TRUE(DestroyWindow(parent));
  DispatchAll();
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(popup));
  const std::vector<std::string> expected = {
      "nccreate parent", "create parent",   "nccreate child", "create child",
      "nccreate popup",  "create popup",    "ping parent",    "destroy popup",
      "ncdestroy popup", "destroy parent",  "destroy child",  "ncdestroy child",
      "ncdestroy parent",
  };
  EXPECT_EQ(g_trace.events, expected);
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  // WM_CREATE answering -1 refuses the window; it still gets its destruction messages.
  g_trace.events.clear();
  g_trace.createResult = -1;
  EXPECT_EQ(MakeWindow(L"TraceWnd", L"refused"), nullptr);
  const std::vector<std::string> refused = {"nccreate refused", "create refused", "destroy refused",
                                            "ncdestroy refused"};
  EXPECT_EQ(g_trace.events, refused);
  g_trace.createResult = 0;

  EXPECT_EQ(MakeWindow(L"NoSuchClass", L"x"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// A window made on a thread that ends, destroyed first ("destroy") or left behind ("leave").
TEST_CHILD_MODE(thread_window) {
  if (args.size() != 1) return 2;
  const bool destroy = args[0] == "destroy";
  std::thread([destroy] {
    RegisterClassOnce(L"LeftBehind", DefWindowProcW);
    HWND window = MakeWindow(L"LeftBehind", L"left behind");
    if (window && destroy) DestroyWindow(window);
  }).join();
  int live = 0;
  for (const auto& window : win32::census::LiveWindows()) live += window.className == L"LeftBehind";
  return live == 0 ? 0 : 3;
}

// The table forgets the windows of an ended thread; where the leak check runs, a window that
// was never destroyed is reported with the place that created it, and one destroyed is not.
TEST(Win32Window, AWindowLeftByAnEndedThreadIsForgottenAndNamedByTheLeakCheck) {
  ts::TempRoot scratch(false);
  for (const std::string mode : {"destroy", "leave"}) {
    const std::string log = scratch.file(mode + ".log");
    ts::ChildProcess child;
    ASSERT_TRUE(child.startChild("thread_window", {mode}, {}, log));
    const int code = child.wait(60s);
#if defined(__SANITIZE_ADDRESS__)
    const bool reported = ts::ReadFile(log).find("CreateWindowExW") != std::string::npos;
    EXPECT_EQ(reported, mode == "leave") << ts::ReadFile(log);
    if (mode == "destroy") {
      EXPECT_EQ(code, 0) << ts::ReadFile(log);
    } else {
      EXPECT_NE(code, 0) << ts::ReadFile(log);
    }
#else
    EXPECT_EQ(code, 0) << mode << ": " << ts::ReadFile(log);
#endif
  }
}

WNDPROC g_baseProc = nullptr;
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) return 100 + CallWindowProcW(g_baseProc, window, message, wParam, lParam);
  return CallWindowProcW(g_baseProc, window, message, wParam, lParam);
}

LRESULT CALLBACK AskProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) return kAskAnswer;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32Window, DataSubclassingAndSearch) {
  RegisterClassOnce(L"AskWnd", AskProc);
  WNDCLASSEXW again{};
  again.cbSize = sizeof again;
  again.lpfnWndProc = AskProc;
  again.lpszClassName = L"askwnd";
  EXPECT_EQ(RegisterClassExW(&again), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  HWND top = MakeWindow(L"AskWnd", L"Main Title");
  HWND hidden = MakeWindow(L"AskWnd", L"message only", HWND_MESSAGE, 0);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(hidden, nullptr);

  int owner = 0;
  EXPECT_EQ(SetWindowLongPtrW(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&owner)), 0);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&owner));
  g_baseProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_baseProc, &AskProc);
  EXPECT_EQ(SendMessageW(top, kAsk, 0, 0), 100 + kAskAnswer);

  EXPECT_TRUE(SetWindowTextW(top, L"Renamed \x4e2d"));
  wchar_t title[8];
  EXPECT_EQ(GetWindowTextW(top, title, 8), 7);  // cut to the buffer, with its NUL
  EXPECT_EQ(std::wstring(title), L"Renamed");
  EXPECT_EQ(GetWindowTextLengthW(top), 9);

  EXPECT_EQ(FindWindowW(L"ASKWND", nullptr), top);
  EXPECT_EQ(FindWindowW(nullptr, L"renamed \x4e2d"), top);
  EXPECT_EQ(FindWindowW(L"AskWnd", L"message only"), nullptr);  // message-only windows are not listed
  EXPECT_FALSE(IsWindowVisible(top));
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(top));

  EXPECT_FALSE(UnregisterClassW(L"AskWnd", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(top);
  DestroyWindow(hidden);
  EXPECT_TRUE(UnregisterClassW(L"AskWnd", nullptr));
}

TEST(Win32Messages, QueueOrderFiltersAndQuit) {
  RegisterClassOnce(L"AskWnd2", AskProc);
  HWND window = MakeWindow(L"AskWnd2", L"queue", HWND_MESSAGE, 0);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(PostMessageW(window, WM_USER + 1, 1, 0));
  EXPECT_TRUE(PostMessageW(window, WM_USER + 2, 2, 0));
  EXPECT_TRUE(PostThreadMessageW(ThisThread(), WM_USER + 3, 3, 0));
  PostQuitMessage(42);

  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));  // by range
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  EXPECT_EQ(msg.hwnd, nullptr);
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(msg.hwnd, window);
  // WM_QUIT comes after every posted message, and whatever the filter.
  EXPECT_EQ(GetMessageW(&msg, window, WM_USER, WM_USER), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  EXPECT_FALSE(PostThreadMessageW(0x7ffffff0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  COPYDATASTRUCT data{1, 0, nullptr};
  EXPECT_FALSE(PostMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  DestroyWindow(window);
  EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

struct SendTrace {
  std::atomic<DWORD> handlerThread{0};
  std::atomic<DWORD> nestedThread{0};
  HWND workerWindow = nullptr;
};
SendTrace g_send;

LRESULT CALLBACK MainSideProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) {
    g_send.handlerThread = ThisThread();
    // The worker waits in its own send to this window, and must still answer this one.
    DWORD_PTR nested = 0;
    if (!SendMessageTimeoutW(g_send.workerWindow, kNested, 0, 0, SMTO_NORMAL, 10000, &nested)) return -1;
    return static_cast<LRESULT>(wParam + lParam + nested);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WorkerSideProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNested) {
    g_send.nestedThread = ThisThread();
    return 1000;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32Messages, SendFromWorkerRunsOnOwnerThreadWhileSenderHandlesItsOwn) {
  RegisterClassOnce(L"MainSideWnd", MainSideProc);
  RegisterClassOnce(L"WorkerSideWnd", WorkerSideProc);
  HWND mainWindow = MakeWindow(L"MainSideWnd", L"", HWND_MESSAGE, 0);
  ASSERT_NE(mainWindow, nullptr);
  std::atomic<LRESULT> answer{0};
  std::atomic<DWORD> workerThread{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    workerThread = ThisThread();
    g_send.workerWindow = MakeWindow(L"WorkerSideWnd", L"", HWND_MESSAGE, 0);
    answer = SendMessageW(mainWindow, kAsk, 20, 22);
    DestroyWindow(g_send.workerWindow);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 20s));
  worker.join();
  EXPECT_EQ(answer.load(), 1042);
  EXPECT_EQ(g_send.handlerThread.load(), ThisThread());
  EXPECT_EQ(g_send.nestedThread.load(), workerThread.load());

  // The worker's window went with the worker's thread: sending to it fails at once.
  HWND gone = nullptr;
  std::thread([&] {
    LeftOnPurpose leftOnPurpose;
    gone = MakeWindow(L"WorkerSideWnd", L"", HWND_MESSAGE, 0);
  }).join();
  ASSERT_NE(gone, nullptr);
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(SendMessageW(gone, kNested, 0, 0), 0);
  DestroyWindow(mainWindow);
}

std::atomic<int> g_lateAsks{0};
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) return ++g_lateAsks;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32Messages, SendToThreadThatDoesNotPumpTimesOutOrFailsWhenItEnds) {
  RegisterClassOnce(L"CountingWnd", CountingProc);
  std::promise<HWND> created;
  std::promise<void> goOn;
  std::shared_future<void> goOnFuture = goOn.get_future().share();
  std::thread busy([&] {
    LeftOnPurpose leftOnPurpose;
    created.set_value(MakeWindow(L"CountingWnd", L"", HWND_MESSAGE, 0));
    goOnFuture.wait();
    DispatchAll();  // the abandoned message is dropped, not run late
  });
  HWND window = created.get_future().get();
  ASSERT_NE(window, nullptr);
  DWORD_PTR result = 7;
  EXPECT_EQ(SendMessageTimeoutW(window, kAsk, 0, 0, SMTO_NORMAL, 100, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  goOn.set_value();
  busy.join();
  EXPECT_EQ(g_lateAsks.load(), 0);

  // A sender without a time-out is released when the receiving thread ends.
  std::promise<HWND> created2;
  std::promise<void> end;
  std::thread ending([&] {
    LeftOnPurpose leftOnPurpose;
    created2.set_value(MakeWindow(L"CountingWnd", L"", HWND_MESSAGE, 0));
    end.get_future().wait();
  });
  HWND window2 = created2.get_future().get();
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    SendMessageW(window2, kAsk, 0, 0);
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned.load());
  end.set_value();
  ending.join();
  sender.join();
  EXPECT_EQ(g_lateAsks.load(), 0);
}

struct TimerTrace {
  std::vector<DWORD> windowTicks;  // thread of each WM_TIMER of the window timer
  std::vector<DWORD> procTicks;    // thread of each call of the TIMERPROC
};
TimerTrace g_timers;
constexpr UINT_PTR kWindowTimer = 7;

LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kWindowTimer) {
    g_timers.windowTicks.push_back(ThisThread());
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

VOID CALLBACK TickProc(HWND, UINT, UINT_PTR, DWORD) { g_timers.procTicks.push_back(ThisThread()); }

int PendingTimerMessages(HWND window, UINT_PTR id) {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    if (msg.wParam == id) ++count;
  }
  return count;
}

TEST(Win32Timers, FireOnSettingThreadOneAtATimeAndStopWhenKilled) {
  RegisterClassOnce(L"TimerWnd", TimerWindowProc);
  std::promise<HWND> created;
  std::promise<void> mainChecked;
  DWORD workerThread = 0;
  std::atomic<bool> ok{true};
  auto check = [&](bool condition, const char* what) {
    if (!condition) {
      ADD_FAILURE() << what;
      ok = false;
    }
  };
  std::thread worker([&] {
    workerThread = ThisThread();
    HWND window = MakeWindow(L"TimerWnd", L"", HWND_MESSAGE, 0);
    created.set_value(window);
    mainChecked.get_future().wait();  // the main thread tries to set a timer on this window first
    check(SetTimer(window, kWindowTimer, 15, nullptr) == kWindowTimer, "window timer");
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 15, TickProc);
    check(threadTimer != 0, "thread timer");
    check(PumpUntil([] { return g_timers.windowTicks.size() >= 3 && g_timers.procTicks.size() >= 3; }, 20s),
          "timers fire");

    // Many periods without a look at the queue still leave only one WM_TIMER per timer.
    std::this_thread::sleep_for(150ms);
    check(PendingTimerMessages(window, kWindowTimer) == 1, "coalesced");

    // A posted WM_TIMER naming a procedure that no timer has is not called.
    PostMessageW(window, WM_TIMER, 99, 0x1234);
    DispatchAll();

    check(KillTimer(window, kWindowTimer), "kill window timer");
    check(KillTimer(nullptr, threadTimer), "kill thread timer");
    check(!KillTimer(window, kWindowTimer), "killed twice");
    size_t windowTicks = g_timers.windowTicks.size(), procTicks = g_timers.procTicks.size();
    PumpUntil([] { return false; }, 150ms);
    check(g_timers.windowTicks.size() == windowTicks && g_timers.procTicks.size() == procTicks, "stopped");
    DestroyWindow(window);
  });
  HWND window = created.get_future().get();
  EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  mainChecked.set_value();
  worker.join();
  EXPECT_TRUE(ok.load());
  for (DWORD thread : g_timers.windowTicks) EXPECT_EQ(thread, workerThread);
  for (DWORD thread : g_timers.procTicks) EXPECT_EQ(thread, workerThread);
}


// ---- where a message came from ----

const wchar_t kOriginClass[] = L"AgentdeskOriginWnd";
std::string g_origins;

LRESULT CALLBACK OriginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing || message == kAsk) {
    g_origins += (message == kPing ? "post " : "send ") + std::to_string(wParam) +
                 (win32::IsMessageFromOtherProcess() ? " other;" : " own;");
    if (message == kAsk && wParam == 1) {
      // A send of this process from inside the handler is this process's, and the outer
      // message is still the other process's afterwards.
      SendMessageW(window, kAsk, 9, 0);
      g_origins += win32::IsMessageFromOtherProcess() ? "still other;" : "lost;";
    }
    if (message == kPing && wParam == 1) PostQuitMessage(0);
    return kAskAnswer;
  }
  if (message == WM_TIMER) PostQuitMessage(1);  // the other process never came
  return DefWindowProcW(window, message, wParam, lParam);
}

// args: the title of the window to send 1 to, then post 1 to.
TEST_CHILD_MODE(origin_sender) {
  if (args.empty()) return 2;
  HWND target = nullptr;
  ts::WaitFor([&] { return (target = FindWindowW(kOriginClass, utf::WideFromUtf8(args[0]).c_str())) != nullptr; }, 20s);
  if (!target) return 3;
  if (SendMessageW(target, kAsk, 1, 0) != kAskAnswer) return 4;
  return PostMessageW(target, kPing, 1, 0) ? 0 : 5;
}

TEST(Win32WindowProcesses, WindowProcedureKnowsWhetherAnotherProcessSentOrPosted) {
  RegisterClassOnce(kOriginClass, OriginProc);
  HWND window = MakeWindow(kOriginClass, L"origin probe");
  ASSERT_NE(window, nullptr);
  g_origins.clear();
  EXPECT_FALSE(win32::IsMessageFromOtherProcess());
  SendMessageW(window, kAsk, 2, 0);
  ASSERT_TRUE(PostMessageW(window, kPing, 3, 0));
  DispatchAll();
  ts::ChildProcess child;
  ASSERT_TRUE(child.startChild("origin_sender", {"origin probe"}));
  SetTimer(window, 1, 20000, nullptr);
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(child.wait(20s), 0);
  EXPECT_EQ(g_origins, "send 2 own;post 3 own;send 1 other;send 9 own;still other;post 1 other;");
  EXPECT_FALSE(win32::IsMessageFromOtherProcess());
  DestroyWindow(window);
}

TEST(Win32Input, LastInputIsTheLastKeyOrMouseMessageDispatched) {
  RegisterClassOnce(kOriginClass, OriginProc);
  HWND window = MakeWindow(kOriginClass, L"input probe");
  LASTINPUTINFO info{sizeof info, 0};
  ASSERT_TRUE(GetLastInputInfo(&info));
  MSG key{window, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  DispatchMessageW(&key);
  ASSERT_TRUE(GetLastInputInfo(&info));
  const DWORD afterKey = GetTickCount();
  EXPECT_LE(afterKey - info.dwTime, 1000u);
  MSG other{window, kPing, 0, 0, 0, {0, 0}};
  DispatchMessageW(&other);
  LASTINPUTINFO again{sizeof again, 0};
  ASSERT_TRUE(GetLastInputInfo(&again));
  EXPECT_EQ(again.dwTime, info.dwTime);  // not input
  LASTINPUTINFO wrongSize{0, 0};
  EXPECT_FALSE(GetLastInputInfo(&wrongSize));
  DestroyWindow(window);
}

TEST(Win32Input, HotKeysAndGlobalAtoms) {
  const ATOM atom = GlobalAddAtomW(L"agentdesk-probe-letter");
  EXPECT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(L"AGENTDESK-PROBE-LETTER"), atom);  // case does not matter
  EXPECT_EQ(GlobalFindAtomW(L"agentdesk-probe-letter"), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomW(L"agentdesk-probe-letter"), atom);  // added twice, deleted once
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomW(L"agentdesk-probe-letter"), 0);
  EXPECT_EQ(GlobalDeleteAtom(atom), atom);
  EXPECT_EQ(GlobalAddAtomW(L""), 0);

  RegisterClassOnce(kOriginClass, OriginProc);
  HWND window = MakeWindow(kOriginClass, L"hot key probe");
  EXPECT_TRUE(RegisterHotKey(window, 5, MOD_ALT, 'Q'));
  EXPECT_FALSE(RegisterHotKey(window, 6, MOD_ALT, 'Q'));  // the combination is taken
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_FALSE(RegisterHotKey(window, 5, MOD_ALT, 'W'));  // so is the id
  EXPECT_TRUE(UnregisterHotKey(window, 5));
  EXPECT_FALSE(UnregisterHotKey(window, 5));
  EXPECT_TRUE(RegisterHotKey(window, 6, MOD_ALT, 'Q'));
  // A press of the combination is posted to the window that holds it, with the keys in lParam.
  EXPECT_TRUE(win32::testkeyboard::PressHotKey(MOD_ALT, 'Q'));
  EXPECT_FALSE(win32::testkeyboard::PressHotKey(MOD_CONTROL, 'Q'));
  MSG pressed{};
  ASSERT_TRUE(PeekMessageW(&pressed, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
  EXPECT_EQ(pressed.wParam, 6u);
  EXPECT_EQ(pressed.lParam, MAKELPARAM(MOD_ALT, 'Q'));
  EXPECT_FALSE(PeekMessageW(&pressed, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
  // The window's end frees its keys.
  DestroyWindow(window);
  EXPECT_TRUE(RegisterHotKey(nullptr, 6, MOD_ALT, 'Q'));
  EXPECT_TRUE(UnregisterHotKey(nullptr, 6));
}

}  // namespace
