// The window-side pieces: regions of changed areas, the scale arithmetic and the DIB frame buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "viewer/core/DibFrameBuffer.h"
#include "viewer/core/DibSection.h"
#include "viewer/core/Exception.h"
#include "viewer/core/Region.h"
#include "viewer/core/ScaleManager.h"
#include "viewer/core/WindowsScreen.h"
#include "windows.h"

namespace {

// The order of the rectangles is part of what the tests compare: bands from top to bottom, and
// from left to right within a band.
std::vector<Rect> RectsOf(const Region& region) {
  std::vector<Rect> rects;
  region.getRectVector(&rects);
  return rects;
}

TEST(Region, UnionMergesIntoBandsAndIgnoresEmptyRectangles) {
  // Left equals right, so the rectangle has no area although it is five rows high.
  EXPECT_TRUE(Region(Rect(5, 5, 5, 10)).isEmpty());
  Region r;
  // The first two share the rows 0 to 10 and overlap in x, so they join into one rectangle 20
  // wide. The third has zero width and must not stretch the result down to row 30.
  r.addRect(Rect(0, 0, 10, 10));
  r.addRect(Rect(5, 0, 20, 10));
  r.addRect(Rect(3, 3, 3, 30));
  EXPECT_EQ(RectsOf(r), std::vector<Rect>{Rect(0, 0, 20, 10)});

  Region l;
  l.addRect(Rect(0, 0, 2, 2));
  l.addRect(Rect(4, 0, 6, 1));
  l.addRect(Rect(0, 5, 1, 6));
  Region copy(l);
  copy.add(Region(Rect(1, 1, 3, 3)));
  // The new square covers rows 1 to 3. In row 1 it joins columns 0 to 2 into 0 to 3, in row 2 it
  // stands alone as 1 to 3, and the bands at rows 0 and 5 stay as they were.
  std::vector<Rect> expected = {Rect(0, 0, 2, 1), Rect(4, 0, 6, 1), Rect(0, 1, 3, 2), Rect(1, 2, 3, 3),
                                Rect(0, 5, 1, 6)};
  EXPECT_EQ(RectsOf(copy), expected);
  // Three rectangles went in, but the first is cut at row 1, where its neighbour at x = 4 ends,
  // which makes four.
  EXPECT_EQ(RectsOf(l).size(), 4u) << "the copy is independent";
  copy.clear();
  EXPECT_TRUE(copy.isEmpty());
}

TEST(ScaleManager, HalfScaleRoundsOutward) {
  ScaleManager s;
  Rect window(0, 0, 800, 600);
  s.setWindow(&window);
  s.setScale(50);
  s.setScreenResolution(1000, 700);
  Rect r(1, 1, 3, 3);
  // At 50 percent the edges 1 and 3 become 0.5 and 1.5. The near edge rounds down to 0 and the far
  // one up to 2, so that a partly covered screen pixel is repainted too.
  EXPECT_EQ(s.scaleRect(&r, false), Rect(0, 0, 2, 2));
}

TEST(ScaleManager, FitToWindowIsWidthLimitedAndCentresVertically) {
  ScaleManager s;
  Rect window(0, 0, 960, 600);
  s.setWindow(&window);
  s.setScale(ScaleManager::kFitWindow);
  s.setScreenResolution(1920, 1080);
  Rect all(0, 0, 1920, 1080);
  // The width allows 960 / 1920 = 0.5 and the height 600 / 1080 = 0.55. The smaller ratio wins,
  // giving 960 x 540, and the 60 rows left over are split into margins of 30.
  Rect scaled = s.scaleRect(&all, true);
  EXPECT_EQ(scaled.getWidth(), 960);
  EXPECT_EQ(scaled.getHeight(), 540);
  EXPECT_EQ(s.getMarginX(), 0);
  EXPECT_EQ(s.getMarginY(), 30);
  EXPECT_EQ(s.getDestinationRect(), Rect(0, 30, 960, 570));
  Point p(480, 330);
  uint16_t x, y;
  // The way back from window to remote screen takes the margin off first and then divides by the
  // scale: 480 / 0.5 = 960 and (330 - 30) / 0.5 = 600.
  s.transformPoint(&p, &x, &y);
  EXPECT_EQ(x, 960);
  EXPECT_EQ(y, 600);
}

TEST(ScaleManager, StartPointIsClampedToTheFrameBuffer) {
  ScaleManager s;
  Rect window(0, 0, 800, 600);
  s.setWindow(&window);
  s.setScale(200);
  s.setScreenResolution(1000, 700);
  // At 200 percent the window shows 400 x 300 remote pixels, so the furthest view begins at 1000 -
  // 400 = 600 and 700 - 300 = 400. The requested start lies beyond that and is pulled back.
  s.setStartPoint(1400, 1000);
  EXPECT_EQ(s.getViewedRect(), Rect(600, 400, 1000, 700));
  Rect fbRect(600, 400, 610, 410);
  // The result is relative to the viewed part: the rectangle begins at the view's corner, so it
  // lands at 0, and its 10 pixels become 20.
  EXPECT_EQ(s.getScaledRect(&fbRect), Rect(0, 0, 20, 20));
}

TEST(ScaleManager, EmptyWindowOrFrameBufferDoesNotDivideByZero) {
  ScaleManager s;
  Rect window(0, 0, 0, 0);
  s.setWindow(&window);
  // Fitting needs the ratio of window to screen, which here would be 0 / 0.
  s.setScale(ScaleManager::kFitWindow);
  s.setScreenResolution(0, 0);
  Point p(10, 10);
  uint16_t x, y;
  // The call merely has to return; the point it yields is not checked.
  s.transformPoint(&p, &x, &y);
  Rect r(0, 0, 5, 5);
  EXPECT_EQ(s.scaleRect(&r, true), r);
}

TEST(DibFrameBuffer, RefusesEveryOperationThatWouldReplaceItsMemory) {
  DibFrameBuffer fb;
  PixelFormat f = PixelFormat::fullColor();
  Dimension d(4, 4);
  Rect r(0, 0, 4, 4);
  FrameBuffer other;
  // Turns a call into the text of the exception it throws. The fallback matches none of the
  // expected texts, so a call that starts to succeed fails its comparison.
  auto message = [](auto&& call) -> std::wstring {
    try {
      call();
    } catch (const Exception& e) {
      return e.getMessage();
    }
    return L"(no exception)";
  };
  // The texts are compared letter for letter, so any change of wording in DibFrameBuffer has to be
  // made here as well.
  EXPECT_EQ(message([&] { fb.setPixelFormat(&f); }),
            L"Wrong: You shouln't use the DibFrameBuffer::setPixelFormat() function.");
  EXPECT_EQ(message([&] { fb.setDimension(&d); }), L"Wrong: You shouln't use the DibFrameBuffer::clone() function.");
  EXPECT_EQ(message([&] { fb.clone(&other); }), L"Wrong: You shouln't use the DibFrameBuffer::clone() function.");
  EXPECT_EQ(message([&] { fb.assignProperties(&other); }),
            L"Wrong: You shouln't use the DibFrameBuffer::assignProperties() function.");
  EXPECT_EQ(message([&] { fb.setProperties(&r, &f); }),
            L"Wrong: You shouln't use this variant of the DibFrameBuffer::setProperties() function.");
  EXPECT_EQ(message([&] { fb.setBuffer(nullptr); }), L"Wrong: You shouln't use the DibFrameBuffer::setBuffer() function.");
  EXPECT_EQ(message([&] { fb.setDimensionWithoutResize(&r); }), L"This function is deprecated");
  EXPECT_EQ(message([&] { fb.checkDibValid(); }),
            L"Can't set target DC because it is not initialized a DIB section yet");
}

TEST(DibFrameBuffer, DrawsIntoTheSectionAndStretchesOntoTheScreen) {
  DibFrameBuffer fb;
  PixelFormat f = PixelFormat::fullColor();
  Dimension d(4, 2);
  // The variant with a third argument is the one that creates the section; the pixel memory exists
  // from here on.
  fb.setProperties(&d, &f, nullptr);
  ASSERT_NE(fb.getBuffer(), nullptr);
  EXPECT_EQ(fb.getDimension(), d);
  fb.setColor(0, 0, 255);
  Rect left(0, 0, 2, 2);
  // The left half turns red over the blue background. Doubled in size, red covers columns 10 to 13
  // and blue 14 to 17, in rows 20 to 23.
  fb.fillRect(&left, 0xFF0000);
  Rect source(0, 0, 4, 2);
  Rect destination(10, 20, 18, 24);  // twice the size
  fb.stretchBlt(&source, &destination);

  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(screen, OBJ_BITMAP));
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With no pixel buffer and a zero bit count, GetDIBits only fills in the header, which supplies
  // the bitmap's size for the real read below.
  ASSERT_NE(GetDIBits(screen, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
  int width = info.bmiHeader.biWidth;
  std::vector<uint32_t> rows(static_cast<size_t>(width) * 30);
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // A negative height asks for the rows from top to bottom, so that row y starts at y * width.
  // With a positive height the first rows delivered would be the bottom ones.
  info.bmiHeader.biHeight = -info.bmiHeader.biHeight;
  ASSERT_EQ(GetDIBits(screen, bitmap, 0, 30, rows.data(), &info, DIB_RGB_COLORS), 30);
  ReleaseDC(nullptr, screen);
  // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off before comparing.
  auto at = [&](int x, int y) { return rows[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 20), 0xFF0000u);
  EXPECT_EQ(at(13, 23), 0xFF0000u);
  EXPECT_EQ(at(14, 20), 0x0000FFu);
  EXPECT_EQ(at(17, 23), 0x0000FFu);
  // Columns 18 and 9 lie just outside the destination on either side and must still be black.
  EXPECT_EQ(at(18, 20), 0u);
  EXPECT_EQ(at(9, 20), 0u);
}

TEST(DibSection, EightBitColourTableFollowsTheFormat) {
  // The 8-bit format's table: entry 255 is white, entry 7 pure red. Read back through a 1 x 1
  // section per entry, stretched onto a memory bitmap of the screen's format.
  PixelFormat f = PixelFormat::eightBit();
  Dimension d(2, 1);
  DibFrameBuffer fb;
  fb.setProperties(&d, &f, nullptr);
  static_cast<uint8_t*>(fb.getBuffer())[0] = 255;
  static_cast<uint8_t*>(fb.getBuffer())[1] = 7;
  // Row 40 is clear of rows 20 to 23, which the stretch test paints, so neither test sees the
  // other's pixels.
  Rect source(0, 0, 2, 1), destination(0, 40, 2, 41);
  fb.stretchBlt(&source, &destination);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(screen, OBJ_BITMAP));
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  GetDIBits(screen, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
  std::vector<uint32_t> row(static_cast<size_t>(info.bmiHeader.biWidth));
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biHeight = -info.bmiHeader.biHeight;
  // Reads the single row 40, so the two stretched pixels are simply the first two elements.
  ASSERT_EQ(GetDIBits(screen, bitmap, 40, 1, row.data(), &info, DIB_RGB_COLORS), 1);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(row[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(row[1] & 0xFFFFFF, 0xFF0000u);
}

TEST(WindowsScreen, ReadsTheScreensFormatAndVirtualDesktop) {
  WindowsScreen screen;
  EXPECT_EQ(screen.getPixelFormat(), PixelFormat::fullColor());
  Rect desktop = screen.getDesktopRect();
  // Compared with the system's own metrics because the virtual desktop need not begin at 0: a
  // monitor left of the primary one makes this negative.
  EXPECT_EQ(desktop.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(desktop.getWidth(), GetSystemMetrics(SM_CXVIRTUALSCREEN));
}

}  // namespace
