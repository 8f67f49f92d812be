/*
 * Drives WindowsApplication with real windows, partly on the test's own thread and partly with
 * run() on a second thread. The window procedure writes the messages of interest into a shared
 * list, and the tests search that list to learn what the dialog routing delivered. The list is not
 * emptied between tests, so a test must look for a message that no earlier one has caused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "testing/support.h"
#include "viewer/core/Exception.h"
#include "viewer/core/Thread.h"
#include "viewer/core/WindowsApplication.h"

namespace {

// Guards g_seen, which the loop thread fills while the test thread polls it.
std::mutex g_seenLock;
std::vector<std::pair<UINT, WPARAM>> g_seen;

LRESULT CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NEXTDLGCTL || message == WM_COMMAND || message == WM_KEYDOWN) {
    std::lock_guard<std::mutex> guard(g_seenLock);
    g_seen.emplace_back(message, wParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeDialog(const wchar_t* title) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = dialogProc;
  wc.lpszClassName = L"TestModelessDialog";
  // From the second call on this fails because the class exists already; the result is ignored and
  // the existing class serves.
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"TestModelessDialog", title, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

bool seen(UINT message, WPARAM wParam) {
  std::lock_guard<std::mutex> guard(g_seenLock);
  for (const auto& s : g_seen) {
    if (s.first == message && s.second == wParam) return true;
  }
  return false;
}

TEST(WindowsApplication, ModelessDialogsGetTabAndEnterFirst) {
  HWND dialog = makeDialog(L"first");
  HWND other = makeDialog(L"other");
  ASSERT_TRUE(dialog && other);
  WindowsApplication::addModelessDialog(dialog);

  MSG tab = {dialog, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(WindowsApplication::processDialogMessage(&tab));
  // wParam 0 asks for the next control.
  EXPECT_TRUE(seen(WM_NEXTDLGCTL, 0));
  MSG enter = {dialog, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(WindowsApplication::processDialogMessage(&enter));
  EXPECT_TRUE(seen(WM_COMMAND, IDOK));
  MSG letter = {dialog, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_TRUE(WindowsApplication::processDialogMessage(&letter));
  EXPECT_TRUE(seen(WM_KEYDOWN, 'A')) << "other keys reach the dialog itself";

  // This window was not registered, so even Tab is left to the normal dispatch.
  MSG forOther = {other, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(WindowsApplication::processDialogMessage(&forOther));
  DestroyWindow(dialog);
  MSG forDestroyed = {dialog, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(WindowsApplication::processDialogMessage(&forDestroyed)) << "a destroyed dialog takes nothing";
  DestroyWindow(other);
}

class AppThread : public Thread {
 public:
  explicit AppThread(WindowsApplication* app) : m_app(app) {}
  std::atomic<int> result{-1};
  std::atomic<HWND> dialog{nullptr};

 protected:
  void execute() override {
    // Windows queues a window's messages to the thread that created it, so the dialog must be made
    // here for run() to receive them.
    HWND d = makeDialog(L"on the loop thread");
    WindowsApplication::addModelessDialog(d);
    // Published only after registration, so that the test thread cannot post a key before the
    // routing knows the dialog.
    dialog = d;
    result = m_app->run();
    DestroyWindow(d);
  }

 private:
  WindowsApplication* m_app;
};

TEST(WindowsApplication, ShutdownEndsRunWithZero) {
  WindowsApplication app(nullptr, L"agentdeskApplicationClass");
  AppThread thread(&app);
  ASSERT_TRUE(thread.resume());
  // Both handles are needed first: PostMessageW with a null window would post to the test's own
  // thread.
  ASSERT_TRUE(testing_support::WaitFor([&] { return app.getMainWindow() && thread.dialog.load(); },
                                       std::chrono::seconds(5)));
  // A key posted to the dialog goes through the loop's dialog routing.
  PostMessageW(thread.dialog.load(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(testing_support::WaitFor([] { return seen(WM_COMMAND, IDCANCEL); }, std::chrono::seconds(5)));
  app.shutdown();
  thread.wait();
  EXPECT_EQ(0, thread.result.load());
  EXPECT_FALSE(IsWindow(app.getMainWindow()));
}

// Anything thrown out of the loop, not only the viewer's own exceptions, ends run with 1.
TEST(WindowsApplication, AnythingThrownEndsRunWithOne) {
  // Replaces the message loop by one that throws at once, a different type for each value of what:
  // a standard exception, a plain int and the viewer's own Exception.
  struct Throwing : WindowsApplication {
    using WindowsApplication::WindowsApplication;
    int what = 0;
    int processMessages() override {
      if (what == 0) throw std::runtime_error("not the viewer's");
      if (what == 1) throw 7;
      throw Exception(L"the viewer's");
    }
  };
  for (int what = 0; what < 3; ++what) {
    Throwing app(nullptr, L"agentdeskThrowingApplicationClass");
    app.what = what;
    EXPECT_EQ(app.run(), 1) << what;
  }
}

}  // namespace
