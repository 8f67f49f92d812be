/*
 * Drives real windows through a PaintWindow subclass that writes each callback it gets into a
 * string, so a test sends a message and compares text. The window class has to be registered
 * before a window is created, so the tests that create one begin with that. Painting is checked
 * twice: by the recorded event and by reading a pixel back from the bitmap. The remaining checks
 * cover ownership, that is, which handles are gone once a wrapper ends and which survive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/core/PaintWindow.h"

namespace {

const wchar_t kClass[] = L"agentdeskWindowClass";

class Probe : public PaintWindow {
 public:
  Probe() { setClass(kClass); }
  std::string m_events;
  COLORREF m_fill = RGB(0, 0, 0);

 protected:
  bool onMouse(unsigned char buttons, unsigned short steps, POINT p) override {
    // Both numbers promote to int, so the mask prints as digits, not as a character. The trailing
    // space separates events: mask 16, one step at (10, 20) gives "16/1@10,20 ".
    m_events += std::to_string(buttons) + "/" + std::to_string(steps) + "@" + std::to_string(p.x) + "," +
                std::to_string(p.y) + " ";
    return true;
  }
  bool onCommand(WPARAM wParam, LPARAM) override {
    m_events += "command" + std::to_string(wParam) + " ";
    return true;
  }
  bool windowProc(UINT message, WPARAM, LPARAM) override {
    if (message == WM_USER + 1) m_events += "user ";
    return message == WM_USER + 1;
  }
  void onPaint(DeviceContext* dc, PAINTSTRUCT* paint) override {
    // Records whether isPainting() holds during the callback itself, which a check after the
    // message could not show.
    m_events += isPainting() ? "paint " : "paint-outside-cycle ";
    SolidBrush brush(m_fill);
    FillRect(dc->getDC(), &paint->rcPaint, brush.getHandle());
  }
};

DWORD PixelOf(HWND window, int x, int y) {
  DeviceContext dc(window);
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc.getDC(), OBJ_BITMAP));
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With a bit count of 0 and no buffer, GetDIBits only fills in the header, which gives the size
  // to allocate.
  GetDIBits(dc.getDC(), bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
  int width = info.bmiHeader.biWidth, height = std::abs(info.bmiHeader.biHeight);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // A negative height asks for top-down rows, so y * width + x finds the pixel without flipping y.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(dc.getDC(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  // A 32-bit pixel reads as 0x00RRGGBB, the reverse of COLORREF's byte order: RGB(0x12, 0x34,
  // 0x56) comes back as 0x123456. The mask drops the unused top byte.
  return pixels.at(static_cast<size_t>(y) * width + x) & 0xFFFFFF;
}

TEST(ViewerWindowWrappers, MouseMessagesBecomeButtonMasksAndWheelSteps) {
  ASSERT_TRUE(BaseWindow::registerClass(kClass));
  ASSERT_TRUE(BaseWindow::registerClass(kClass));  // again: already there
  Probe window;
  ASSERT_TRUE(window.createWindow(L"agentdesk", WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(window.createWindow(L"agentdesk", WS_OVERLAPPEDWINDOW));
  HWND hwnd = window.getHWnd();
  // Wheel steps are whole notches of 120: 360 gives 3, 60 gives 0. Up sets 8 and down 16, added to
  // held buttons, so left plus up is 9; a zero delta counts as up.
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* seen;
  } cases[] = {
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(10, 20), "16/1@10,20 "},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, 360), MAKELPARAM(1, 2), "8/3@1,2 "},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, 120), MAKELPARAM(1, 2), "9/1@1,2 "},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, 0), MAKELPARAM(1, 2), "8/0@1,2 "},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(1, 2), "8/0@1,2 "},
      {WM_MOUSEMOVE, MK_RBUTTON | 0x0010, MAKELPARAM(static_cast<WORD>(-5), 7), "6/0@-5,7 "},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4), "1/0@3,4 "},
      {WM_LBUTTONUP, 0, MAKELPARAM(3, 4), "0/0@3,4 "},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4), ""},  // not a mouse event here
      {WM_COMMAND, 502, 0, "command502 "},
      {WM_USER + 1, 0, 0, "user "},
  };
  for (const Case& c : cases) {
    // Drops what creation or the previous case recorded; SendMessageW returns only after the
    // handler has run.
    window.m_events.clear();
    SendMessageW(hwnd, c.message, c.wParam, c.lParam);
    EXPECT_EQ(window.m_events, c.seen) << std::hex << c.message;
  }
}

TEST(ViewerWindowWrappers, PaintCycleDrawsIntoTheWindow) {
  ASSERT_TRUE(BaseWindow::registerClass(kClass));
  Probe window;
  ASSERT_TRUE(window.createWindow(L"agentdesk", WS_OVERLAPPEDWINDOW));
  SetWindowPos(window.getHWnd(), nullptr, 0, 0, 200, 100, SWP_NOZORDER);
  window.m_fill = RGB(0x12, 0x34, 0x56);
  SendMessageW(window.getHWnd(), WM_PAINT, 0, 0);
  EXPECT_EQ(window.m_events, "paint ");
  EXPECT_FALSE(window.isPainting());
  EXPECT_EQ(PixelOf(window.getHWnd(), 5, 5), 0x123456u);

  // Destroying the object destroys the window it made; an adopted one is left alone.
  HWND made = window.getHWnd();
  HWND other = CreateWindowExW(0, kClass, L"other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  {
    Probe adopted;
    adopted.setHWnd(other);
  }
  EXPECT_TRUE(IsWindow(other));
  window.destroyWindow();
  EXPECT_FALSE(IsWindow(made));
  DestroyWindow(other);
}

TEST(ViewerWindowWrappers, BrushesAndDeviceContexts) {
  SolidBrush brush(RGB(1, 2, 3));
  ASSERT_NE(brush.getHandle(), nullptr);
  // Passing true hands this DC to the wrapper, whose scope ends at once.
  HDC memory = CreateCompatibleDC(nullptr);
  { DeviceContext owned(memory, true); }
  EXPECT_FALSE(DeleteDC(memory));  // already deleted by the wrapper
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(nullptr, &r, brush.getHandle()), 0);
}

}  // namespace
