#include <gtest/gtest.h>

#include "viewer/core/FrameBuffer.h"
#include "viewer/ui/DesktopWindow.h"

namespace {

const wchar_t kClass[] = L"agentdeskWindowClass";

class CountingLogger : public Logger {
 public:
  void print(int, const wchar_t* text) override { m_last = text; ++m_lines; }
  bool acceptsLevel(int) const override { return true; }
  std::wstring m_last;
  int m_lines = 0;
};

// Desktop sizes the server may announce, from one pixel to the protocol's limit: the picture is
// made when it can be, refused with a log line when it cannot, and painting never fails.
TEST(ViewerDesktopWindow, AnySizeFromOnePixelToTheMaximum) {
  ASSERT_TRUE(BaseWindow::registerClass(kClass));
  CountingLogger logger;
  LogWriter log(&logger);
  ConnectionConfig options;
  DesktopWindow desktop(&log, &options);
  desktop.setClass(kClass);
  ASSERT_TRUE(desktop.createWindow(L"agentdesk", WS_OVERLAPPEDWINDOW));
  SetWindowPos(desktop.getHWnd(), nullptr, 0, 0, 64, 48, SWP_NOZORDER);
  PixelFormat format(32, 24, 255, 255, 255, 16, 8, 0, false);
  struct Case {
    int width, height, madeWidth, madeHeight;
  } cases[] = {{1, 1, 4, 4}, {65535, 65535, 0, 0}, {5, 3, 8, 4}, {65535, 1, 65536, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    FrameBuffer announced;
    Dimension size(c.width, c.height);
    announced.setPropertiesWithoutResize(&size, &format);  // only the shape is read
    desktop.setNewFramebuffer(&announced);
    int width = -1, height = -1, bpp = -1;
    desktop.getFrameBufferGeometry(&width, &height, &bpp);
    EXPECT_EQ(width, c.madeWidth);
    EXPECT_EQ(height, c.madeHeight);
    for (int scale : {-1, 100, 400, 10}) {
      desktop.setScale(scale);
      SendMessageW(desktop.getHWnd(), WM_PAINT, 0, 0);
      SendMessageW(desktop.getHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(63, 47));
    }
  }
  EXPECT_GT(logger.m_lines, 0);
}

// Updates that reach past the picture touch only the picture (the sanitizer build checks it).
TEST(ViewerDesktopWindow, UpdatesPastThePictureAndScaledSizes) {
  ASSERT_TRUE(BaseWindow::registerClass(kClass));
  CountingLogger logger;
  LogWriter log(&logger);
  ConnectionConfig options;
  DesktopWindow desktop(&log, &options);
  desktop.setClass(kClass);
  ASSERT_TRUE(desktop.createWindow(L"agentdesk", WS_OVERLAPPEDWINDOW));
  PixelFormat format(32, 24, 255, 255, 255, 16, 8, 0, false);
  FrameBuffer engine;
  Dimension size(16, 16);
  ASSERT_TRUE(engine.setProperties(&size, &format));
  desktop.setNewFramebuffer(&engine);
  for (Rect r : {Rect(10, 10, 40, 40), Rect(-5, -5, 3, 3), Rect(100, 100, 120, 120), Rect(0, 0, 0, 0)}) {
    desktop.updateFramebuffer(&engine, &r);
  }
  Rect scaled = desktop.getScaledSize();
  EXPECT_EQ(scaled.getWidth(), 16);
  desktop.setScale(150);
  EXPECT_EQ(desktop.getScaledSize().getWidth(), 24);
}

}  // namespace
