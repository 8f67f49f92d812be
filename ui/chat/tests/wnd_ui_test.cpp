// The control that hosts a native child window: the window follows the control's rectangle and
// visibility, and so do the windows reparented into it.
#include <gtest/gtest.h>

#include "ui/chat/CWndUI.h"

namespace {

TEST(WndUITest, TheHostedWindowMovesAndHidesWithTheControl) {
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  HWND hosted = nullptr;
  {
    CWndUI host(parent);
    ASSERT_TRUE(IsWindow(host.GetHwnd()));
    EXPECT_EQ(GetParent(host.GetHwnd()), parent);
    hosted = CreateWindowExW(0, L"STATIC", L"chat", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host.GetHwnd(), nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(hosted);

    // Moved and resized as the layout places the control, in the parent's client coordinates.
    host.SetPos(RECT{20, 30, 220, 180});
    RECT placed{};
    GetWindowRect(host.GetHwnd(), &placed);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    EXPECT_EQ(placed.left - origin.x, 20);
    EXPECT_EQ(placed.top - origin.y, 30);
    EXPECT_EQ(placed.right - placed.left, 200);
    EXPECT_EQ(placed.bottom - placed.top, 150);

    // Hidden by the layout: the native window and what it hosts are hidden; shown again.
    host.SetInternVisible(false);
    EXPECT_FALSE(IsWindowVisible(host.GetHwnd()));
    EXPECT_FALSE(IsWindowVisible(hosted));
    host.SetInternVisible(true);
    EXPECT_TRUE(IsWindowVisible(host.GetHwnd()));
    EXPECT_TRUE(IsWindowVisible(hosted));
  }
  EXPECT_FALSE(IsWindow(hosted)) << "the hosted window goes with its host";
  DestroyWindow(parent);
}

}  // namespace
