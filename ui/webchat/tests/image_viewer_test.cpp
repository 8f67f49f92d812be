// The picture viewer: its place and ratio from the picture and the work area, the thumbnail,
// wheel zoom steps, the ratio label's second and the hit test that lets the picture move the window.
#include <gtest/gtest.h>

#include "platform/win32/standin/testscreen.h"
#include "ui/webchat/CZTImageDlg.h"
#include "webchat_fixture.h"

namespace {

using webchat_test::UiDriver;
using webchat_test::UiWindow;

// Every test builds its viewer through Open, drives it with window messages and reads the result
// back from its controls and GetRatio. The viewer is made with new and no test deletes it; once
// the window is closed the pointer is not used again.
class ImageViewerTest : public webchat_test::WindowTest {
 protected:
  void TearDown() override {
    win32::testscreen::ResetWorkArea();
    WindowTest::TearDown();
  }

  static CZTImageDlg* Open(int width, int height) {
    auto* viewer = new CZTImageDlg(width, height, RECT{100, 100, 140, 130}, L"C:\\app\\skin\\picture.png", false);
    viewer->CreateWithStyle(nullptr, L"");
    return viewer;
  }

  // Sends one message per notch, as a wheel does, so each step and its limit is applied on its own
  // rather than as one large delta.
  static void Wheel(HWND window, int notches) {
    for (int i = 0; i < std::abs(notches); ++i)
      SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA), 0);
  }
};

TEST_F(ImageViewerTest, PlaceRatioAndThumbnailFollowThePictureAndTheWorkArea) {
  win32::testscreen::SetWorkArea(RECT{0, 0, 1920, 1040});
  struct Case {
    int width, height;
    RECT place;
    float ratio;
    const wchar_t* label;
    bool thumbnail;
  };
  // The expected window is the picture plus 18 pixels each way, at least 600 by 400, at most the
  // work area, and centred. 3000x1000 gives 1920 by 1018, so top is (1040 - 1018) / 2 = 11. The
  // ratio shrinks the picture to the work area itself: 1920 / 3000 = 0.64. In the last row 1040 /
  // 3000 is 0.3467, which the label rounds to 35%.
  const Case cases[] = {
      {300, 200, {660, 320, 1260, 720}, 1.0f, L"100%", false},
      {3000, 1000, {0, 11, 1920, 1029}, 0.64f, L"64%", true},
      {700, 3000, {601, 0, 1319, 1040}, 1040.0f / 3000.0f, L"35%", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CZTImageDlg* viewer = Open(c.width, c.height);
    UiWindow ui(viewer->GetHWND());
    RECT rect = ui.Rect();
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<LONG>({c.place.left, c.place.top, c.place.right, c.place.bottom}));
    EXPECT_FLOAT_EQ(viewer->GetRatio(), c.ratio);
    EXPECT_EQ(ui.Control(L"label_ratio").Text(), c.label);
    EXPECT_EQ(ui.Control(L"container_thumbnail").Visible(), c.thumbnail);
    RECT picture = ui.Control(L"btngif_image").Pos();
    // The width is cut to whole pixels, not rounded: 700 at 0.3467 is 242.67 and gives 242.
    EXPECT_EQ(picture.right - picture.left, static_cast<int>(c.width * c.ratio));
    ui.Close();
  }
}

TEST_F(ImageViewerTest, WheelStepsByTenthsDownToATenthAndTheLabelGoesAfterASecond) {
  CZTImageDlg* viewer = Open(300, 200);
  UiWindow ui(viewer->GetHWND());
  // Nine steps of 0.1 bring 1.0 to 0.1. The steps add up in floating point, hence the tolerance.
  Wheel(ui.hwnd(), -9);
  EXPECT_NEAR(viewer->GetRatio(), 0.1f, 1e-6);
  // Steps below the floor are dropped, not saved up: the 25 steps up that follow start from 0.1
  // and end at 2.6.
  Wheel(ui.hwnd(), -3);
  EXPECT_NEAR(viewer->GetRatio(), 0.1f, 1e-6);
  EXPECT_EQ(ui.Control(L"label_ratio").Text(), L"10%");
  Wheel(ui.hwnd(), 25);
  EXPECT_NEAR(viewer->GetRatio(), 2.6f, 1e-5);
  EXPECT_TRUE(ui.Control(L"container_thumbnail").Visible());  // 780 pixels in a 582-pixel frame
  EXPECT_TRUE(ui.Control(L"label_ratio").Visible());
  // 999 ms and then 1 ms pin the label's time to exactly one second on the test clock.
  UiDriver::Advance(999);
  EXPECT_TRUE(ui.Control(L"label_ratio").Visible());
  UiDriver::Advance(1);
  EXPECT_FALSE(ui.Control(L"label_ratio").Visible());
  ui.Close();
}

TEST_F(ImageViewerTest, DraggingTheThumbnailFramePansThePicture) {
  win32::testscreen::SetWorkArea(RECT{0, 0, 1920, 1040});
  CZTImageDlg* viewer = Open(3000, 1000);
  UiWindow ui(viewer->GetHWND());
  ASSERT_TRUE(ui.Control(L"container_thumbnail").Visible());
  const RECT frame = ui.Control(L"text_thumbnail").Pos();
  const RECT picture = ui.Control(L"btngif_image").Pos();
  POINT press{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
  SendMessageW(ui.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
  SendMessageW(ui.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 6, press.y));
  SendMessageW(ui.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(press.x + 6, press.y));
  // Without the release this move would pull the frame on to 40 pixels from the press; the check
  // for 6 below shows that it does not.
  SendMessageW(ui.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(press.x + 40, press.y));  // no longer dragging
  const RECT moved = ui.Control(L"text_thumbnail").Pos();
  EXPECT_EQ(moved.left, frame.left + 6);
  EXPECT_EQ(moved.right - moved.left, frame.right - frame.left);
  const RECT panned = ui.Control(L"btngif_image").Pos();
  EXPECT_LT(panned.left, picture.left);  // the frame moves right, the picture left
  EXPECT_EQ(panned.right - panned.left, picture.right - picture.left);
  ui.Close();
}

TEST_F(ImageViewerTest, PressingThePictureMovesTheWindowAndAButtonDoesNot) {
  CZTImageDlg* viewer = Open(300, 200);
  UiWindow ui(viewer->GetHWND());
  RECT window = ui.Rect();
  // Control positions count from the window's corner while WM_NCHITTEST takes screen coordinates,
  // so the window's place is added. That place is read once, so the window must not move between
  // the calls.
  auto hit = [&](const RECT& pos) {
    POINT centre{window.left + (pos.left + pos.right) / 2, window.top + (pos.top + pos.bottom) / 2};
    return SendMessageW(ui.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y));
  };
  EXPECT_EQ(hit(ui.Control(L"btngif_image").Pos()), HTCAPTION);
  EXPECT_EQ(hit(ui.Control(L"closebtn").Pos()), HTCLIENT);
  EXPECT_EQ(SendMessageW(ui.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(window.right - 1, window.bottom - 1)), HTBOTTOMRIGHT);
  // 200 is half the height of the 400-pixel window, well away from the corners, so only the left
  // edge can answer.
  EXPECT_EQ(SendMessageW(ui.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(window.left + 1, window.top + 200)), HTLEFT);
  ui.Close();
}

}  // namespace
