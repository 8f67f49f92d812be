// The tray-icon kit: its state, the tooltip limit, the animation on the virtual clock and the
// mouse messages it hands to the target window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "SystemTray.h"
#include "platform/win32/standin/testclock.h"

namespace {

// One message as TargetProc got it. The records sit in a global because a window procedure is a
// plain function and has no access to the fixture.
struct Recorded {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Recorded> g_received;

// Records the callback message the tests pass to Create and answers 1, so that a delivered message
// can be told from the 0 expected while the icon is hidden. Other messages get the default
// handling.
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 2035) {
    g_received.push_back({message, wParam, lParam});
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class SystemTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::testclock::UseVirtualClock();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TargetProc;
    windowClass.lpszClassName = L"TrayTarget";
    // The class is not unregistered in TearDown, so a later SetUp in the same process may find it
    // already there. The result is ignored because the window is created by class name.
    RegisterClassExW(&windowClass);
    m_target = CreateWindowExW(0, L"TrayTarget", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The process id keeps test runs that share the temp directory apart.
    m_folder = std::filesystem::temp_directory_path() / ("traykit-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    for (const char* name : {"a.ico", "b.ico", "c.ico", "d.ico"}) {
      // The unnamed stream closes at the end of this statement, so the file is complete before
      // LoadImageW opens it.
      std::ofstream(m_folder / name) << "icon";
      const std::wstring path = (m_folder / name).wstring();
      m_icons.push_back(static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
    }
    // The vector outlives a test, so it is emptied here to let counts start at zero.
    g_received.clear();
  }
  void TearDown() override {
    for (HICON icon : m_icons) DestroyIcon(icon);
    DestroyWindow(m_target);
    std::filesystem::remove_all(m_folder);
    win32::testclock::UseRealClock();
  }
  // Lets expectations name icons by file instead of by handle value.
  std::wstring File(HICON icon) { return std::filesystem::path(GetIconFile(icon)).filename().wstring(); }

  HWND m_target = nullptr;
  std::filesystem::path m_folder;
  std::vector<HICON> m_icons;
};

TEST_F(SystemTrayTest, KeepsStateAndCutsTheTooltip) {
  CSystemTray tray;
  EXPECT_FALSE(tray.SetTooltipText(L"before"));
  EXPECT_FALSE(tray.Create(nullptr, nullptr, 2035, L"tip", m_icons[0], 301));
  ASSERT_TRUE(tray.Create(nullptr, m_target, 2035, L"tip", m_icons[0], 301));
  // A second Create is refused, and the checks below show that it changed neither the tooltip nor
  // the icon.
  EXPECT_FALSE(tray.Create(nullptr, m_target, 2035, L"again", m_icons[1], 301));
  EXPECT_TRUE(tray.IsVisible());
  EXPECT_EQ(tray.GetTooltipText(), L"tip");
  EXPECT_EQ(File(tray.GetIcon()), L"a.ico");
  // 200 characters are cut to 127, which with the terminator fill the 128-character tip field of
  // NOTIFYICONDATAW.
  EXPECT_TRUE(tray.SetTooltipText(std::wstring(200, L'x').c_str()));
  EXPECT_EQ(tray.GetTooltipText(), std::wstring(127, L'x'));
  EXPECT_FALSE(tray.SetIcon(nullptr));
  EXPECT_EQ(File(tray.GetIcon()), L"a.ico");
  EXPECT_TRUE(tray.ShowBalloon(L"text", L"title"));
  EXPECT_EQ(tray.GetBalloonText(), L"text");
  EXPECT_TRUE(tray.HideIcon());
  EXPECT_FALSE(tray.IsVisible());
  EXPECT_TRUE(tray.ShowIcon());
  EXPECT_TRUE(tray.RemoveIcon());
  EXPECT_FALSE(tray.Exists());
  EXPECT_FALSE(tray.SetIcon(m_icons[1]));
}

TEST_F(SystemTrayTest, AnimatesOnTheClockAndRestoresTheIcon) {
  CSystemTray tray;
  ASSERT_TRUE(tray.Create(nullptr, m_target, 2035, L"tip", m_icons[0], 301));
  EXPECT_FALSE(tray.Animate(500));  // no frames yet
  // The null entry is dropped, so two frames remain from three.
  ASSERT_TRUE(tray.SetIconList({m_icons[1], nullptr, m_icons[2]}));
  EXPECT_EQ(tray.GetIconList().size(), 2u);
  ASSERT_TRUE(tray.Animate(500));
  std::vector<std::wstring> shown;
  // One frame per 500 ms: b.ico at 500, c.ico at 1000, and back to b.ico at 1500.
  for (int i = 0; i < 3; ++i) {
    win32::testclock::Advance(500);
    shown.push_back(File(tray.GetIcon()));
  }
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"b.ico", L"c.ico", L"b.ico"}));
  EXPECT_TRUE(tray.StopAnimation());
  EXPECT_FALSE(tray.IsAnimating());
  EXPECT_EQ(File(tray.GetIcon()), L"a.ico");
  // Four more intervals pass, which would change the icon if the timer were still running.
  win32::testclock::Advance(2000);
  EXPECT_EQ(File(tray.GetIcon()), L"a.ico");

  // A timed animation ends by itself, also restoring the icon.
  ASSERT_TRUE(tray.Animate(400, 1));
  // With a length of 1, the animation still runs at 800 ms and is over by 1600 ms.
  win32::testclock::Advance(800);
  EXPECT_TRUE(tray.IsAnimating());
  win32::testclock::Advance(800);
  EXPECT_FALSE(tray.IsAnimating());
  EXPECT_EQ(File(tray.GetIcon()), L"a.ico");
}

TEST_F(SystemTrayTest, MouseMessagesReachTheTargetWhileShown) {
  CSystemTray tray;
  ASSERT_TRUE(tray.Create(nullptr, m_target, 2035, L"tip", m_icons[0], 301));
  // The 1 is TargetProc's own answer, so the message has been handled by the time the call
  // returns.
  EXPECT_EQ(tray.SendMouseMessage(WM_LBUTTONUP), 1);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].wParam, 301u);
  EXPECT_EQ(LOWORD(g_received[0].lParam), WM_LBUTTONUP);
  tray.HideIcon();
  EXPECT_EQ(tray.SendMouseMessage(WM_RBUTTONUP), 0);
  EXPECT_EQ(g_received.size(), 1u);
}

}  // namespace
