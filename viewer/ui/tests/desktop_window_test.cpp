// The desktop window over a live session: the engine over a remote-view stream through the tunnel
// stand-in, the customer's side (customersim) relaying to TigerVNC's Xvnc, and an X client on the
// Xvnc display that draws and watches the input that reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "testing/liveview/LiveRemoteView.h"
#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/ui/AutoRecording.h"
#include "viewer/ui/DesktopWindow.h"
#include "platform/win32/standin/testcontrols.h"
#include "viewer/ui/tests/shown_picture.h"

namespace {

using namespace std::chrono_literals;
using e2e::kScreenHeight;
using e2e::kScreenWidth;
using testing_support::ReadFile;
using testing_support::WaitFor;

const wchar_t kClass[] = L"agentdeskWindowClass";

LogWriter g_log(nullptr);

// The frame's part in the session: the engine's picture events go to the desktop window.
class Frame : public rfbtest::EventLog, public CZTRecordRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t, uint64_t fileLength) override {
    recordedLength = fileLength;
    ++recordedBlocks;
  }
  void recordingFailed(const StringStorage*) override { ++recordingFailures; }
  std::atomic<int> recordedBlocks{0};
  std::atomic<uint64_t> recordedLength{0};
  std::atomic<int> recordingFailures{0};

  explicit Frame(DesktopWindow* desktop) : m_desktop(desktop) {}
  void frameBufferUpdated(const FrameBuffer* fb, const Rect* rect) override {
    m_desktop->updateFramebuffer(fb, rect);
    rfbtest::EventLog::frameBufferUpdated(fb, rect);
  }
  void frameBufferResized(const FrameBuffer* fb) override {
    m_desktop->setNewFramebuffer(fb);
    rfbtest::EventLog::frameBufferResized(fb);
  }

 private:
  DesktopWindow* m_desktop;
};

using viewer_test::Shown;

class LiveDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(live.Start());
    engine = std::make_unique<RemoteViewerCore>(&g_log);

    ASSERT_TRUE(BaseWindow::registerClass(kClass));
    frameWindow = CreateWindowExW(0, kClass, L"agentdesk", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                  nullptr, nullptr);
    desktop = std::make_unique<DesktopWindow>(&g_log, &options);
    desktop->setClass(kClass);
    ASSERT_TRUE(desktop->createWindow(L"agentdesk", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, frameWindow));
    SetWindowPos(desktop->getHWnd(), nullptr, 0, 0, kScreenWidth, kScreenHeight, SWP_NOZORDER);
    desktop->setViewerCore(engine.get());
    frame = std::make_unique<Frame>(desktop.get());
  }
  void TearDown() override {
    live.CloseStream();
    engine.reset();
    live.Finish();
    desktop.reset();
    if (frameWindow) DestroyWindow(frameWindow);
  }

  void Connect() {
    engine->startOverChannel(nullptr, frame.get(), live.socket.get(), true, frame.get(), nullptr);
    ASSERT_TRUE(frame->waitFor("connected", 20s)) << live.CustomerLog();
    // The engine reports the connection before the first picture: until the picture exists the
    // window is as black as a fresh X screen, and would "show" it.
    ASSERT_TRUE(WaitFor(
        [&] {
          int width = 0, height = 0, bits = 0;
          desktop->getFrameBufferGeometry(&width, &height, &bits);
          return width > 0 && height > 0;
        },
        20s));
    ASSERT_TRUE(ShowsTheScreen());
  }
  bool ShowsTheScreen() {
    std::vector<uint32_t> screen = x.screen();
    bool same = WaitFor([&] { return Shown(desktop->getHWnd(), kScreenWidth, kScreenHeight) == screen; }, 15s, 20ms);
    if (!same) ADD_FAILURE() << "session: " << std::string(frame->endText().begin(), frame->endText().end());
    return same;
  }
  // Events before the mark are left out of Seen.
  void Mark() { mark = x.inputEvents().size(); }
  bool Seen(int type, unsigned long keysym, unsigned button, int px, int py) {
    std::vector<e2e::InputEvent> events = x.inputEvents();
    for (size_t i = mark; i < events.size(); ++i) {
      const e2e::InputEvent& e = events[i];
      if (e.type != type) continue;
      if (keysym != 0 && e.keysym != keysym) continue;
      if (button != 0 && e.button != button) continue;
      if (px >= 0 && (e.x != px || e.y != py)) continue;
      return true;
    }
    return false;
  }

  liveview::LiveRemoteView live;
  e2e::XScreen& x = live.x;
  std::unique_ptr<RemoteViewerCore> engine;
  ConnectionConfig options;
  HWND frameWindow = nullptr;
  std::unique_ptr<DesktopWindow> desktop;
  std::unique_ptr<Frame> frame;
  size_t mark = 0;
};

TEST_F(LiveDesktop, WindowShowsTheScreenAfterDrawing) {
  x.drawPattern(1);
  Connect();
  int width = 0, height = 0, bpp = 0;
  desktop->getFrameBufferGeometry(&width, &height, &bpp);
  EXPECT_EQ(width, kScreenWidth);  // 320 x 200 are multiples of four already
  EXPECT_EQ(height, kScreenHeight);
  EXPECT_EQ(bpp, 32);
  x.drawPattern(2);
  EXPECT_TRUE(ShowsTheScreen());
  x.fill(40, 30, 90, 70, 0x336699);
  EXPECT_TRUE(ShowsTheScreen());
}

// Clicks at window points reach the X screen at the picture's points, whatever the zoom; clicks
// in the margins send nothing.
TEST_F(LiveDesktop, PointerFollowsZoomAndFit) {
  Connect();
  struct Case {
    int scale, windowWidth, windowHeight, clickX, clickY, screenX, screenY;
  } cases[] = {
      {100, 320, 200, 50, 60, 50, 60},
      {200, 320, 200, 100, 120, 50, 60},
      {50, 320, 200, 105, 80, 50, 60},   // centred: margins of 80 and 50 pixels
      {-1, 640, 400, 100, 120, 50, 60},
      {-1, 640, 600, 100, 220, 50, 60},  // fitted: margins of 100 pixels above and below
      {-1, 160, 100, 25, 30, 50, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    SetWindowPos(desktop->getHWnd(), nullptr, 0, 0, c.windowWidth, c.windowHeight, SWP_NOZORDER);
    desktop->setScale(c.scale);
    SendMessageW(desktop->getHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.clickX, c.clickY));
    SendMessageW(desktop->getHWnd(), WM_LBUTTONUP, 0, MAKELPARAM(c.clickX, c.clickY));
    EXPECT_TRUE(WaitFor([&] { return Seen(e2e::kButtonRelease, 0, 1, c.screenX, c.screenY); }, 10s));
    engine->sendPointerEvent(0, 0, 0);  // a known place between the cases
    ASSERT_TRUE(WaitFor([&] { return Seen(e2e::kMotion, 0, 0, 0, 0); }, 10s));
    Mark();
  }
  // The margin of a fitted picture is outside the remote screen.
  SetWindowPos(desktop->getHWnd(), nullptr, 0, 0, 640, 600, SWP_NOZORDER);
  desktop->setScale(-1);
  SendMessageW(desktop->getHWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50));
  SendMessageW(desktop->getHWnd(), WM_KEYDOWN, 'Q', 0x10001);
  SendMessageW(desktop->getHWnd(), WM_KEYUP, 'Q', 0xC0010001);
  ASSERT_TRUE(WaitFor([&] { return Seen(e2e::kKeyRelease, 'q', 0, -1, -1); }, 10s));
  EXPECT_FALSE(Seen(e2e::kButtonPress, 0, 1, -1, -1));
}

TEST_F(LiveDesktop, KeysAndViewOnly) {
  Connect();
  HWND w = desktop->getHWnd();
  ActivateKeyboardLayout(LoadKeyboardLayoutW(L"00000407", 0), 0);
  // AltGr+Q on the German layout is the at sign; Ctrl+Alt+Del from the frame.
  SendMessageW(w, WM_KEYDOWN, VK_CONTROL, 0x1D0001);
  SendMessageW(w, WM_KEYDOWN, VK_MENU, 0x1380001 | (1 << 24));
  SendMessageW(w, WM_KEYDOWN, 'Q', 0x100001);
  SendMessageW(w, WM_KEYUP, 'Q', 0xC0100001);
  SendMessageW(w, WM_KEYUP, VK_MENU, 0xC1380001 | (1 << 24));
  SendMessageW(w, WM_KEYUP, VK_CONTROL, 0xC01D0001);
  desktop->sendCtrlAltDel();
  EXPECT_TRUE(WaitFor([&] { return Seen(e2e::kKeyRelease, 0xFFFF, 0, -1, -1); }, 10s));
  // Xvnc types the at sign on its US keymap as Shift+2, with Ctrl and Alt released before.
  std::vector<e2e::InputEvent> events = x.inputEvents();
  std::string typed;
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].type == e2e::kKeyPress) typed += std::to_string(events[i].keysym) + " ";
  }
  EXPECT_NE(typed.find("65505 50 "), std::string::npos) << typed;
  Mark();

  options.setViewOnly(true);
  SendMessageW(w, WM_KEYDOWN, 'A', 0x1E0001);
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  options.setViewOnly(false);
  SendMessageW(w, WM_KEYDOWN, 'B', 0x300001);
  ASSERT_TRUE(WaitFor([&] { return Seen(e2e::kKeyPress, 'b', 0, -1, -1); }, 10s));
  EXPECT_FALSE(Seen(e2e::kKeyPress, 'a', 0, -1, -1));
  EXPECT_FALSE(Seen(e2e::kButtonPress, 0, 1, -1, -1));
  ActivateKeyboardLayout(LoadKeyboardLayoutW(L"00000409", 0), 0);
}

// A peer's display name that tries to leave the recording folder names a file inside it, and the
// file plays back.
TEST_F(LiveDesktop, AutomaticRecordingWithAHostileDisplayName) {
  x.drawPattern(5);
  Connect();
  SYSTEMTIME t = {};
  t.wYear = 2018;
  t.wMonth = 12;
  t.wDay = 31;
  t.wHour = 23;
  t.wMinute = 5;
  t.wSecond = 9;
  StringStorage path;
  // The last folder of a path without a trailing backslash is not made: nothing is recorded.
  EXPECT_FALSE(startAutoRecording(engine.get(), L"C:\\rec\\missing", L"A", t, &g_log, &path));
  ASSERT_TRUE(startAutoRecording(engine.get(), L"C:\\rec\\auto\\", L"..\\..\\evil:name\r\n", t, &g_log, &path));
  EXPECT_STREQ(path.getString(), L"C:\\rec\\auto\\20181231230509-evilname.fbs");
  x.fill(10, 10, 50, 50, 0xFF0000);
  ASSERT_TRUE(ShowsTheScreen());
  const std::string native = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/rec/auto/20181231230509-evilname.fbs";
  int blocksSeen = -1;
  // Blocks go out off the protocol thread: the file is read once the writer has written an update
  // after the start block and has been still.
  ASSERT_TRUE(WaitFor(
      [&] {
        const int blocks = frame->recordedBlocks.load();
        const bool still = blocks >= 2 && blocks == blocksSeen && ReadFile(native).size() == frame->recordedLength.load();
        blocksSeen = blocks;
        return still;
      },
      10s, 300ms));
  engine->stopRecording();
  EXPECT_EQ(frame->recordingFailures.load(), 0);
  EXPECT_EQ(GetFileAttributesW(L"C:\\rec\\missing"), INVALID_FILE_ATTRIBUTES);

  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate reader(&unused);
  ASSERT_TRUE(reader.openRecording(&path)) << std::string(reader.getOpenError().getString(), reader.getOpenError().getString() + reader.getOpenError().getLength());
  EXPECT_GE(reader.getIndex().size(), 1u);
}

// Wheel notches each press and release buttons 4 or 5; swapped buttons exchange middle and right.
TEST_F(LiveDesktop, WheelAndSwappedButtons) {
  Connect();
  HWND w = desktop->getHWnd();
  POINT origin{0, 0};
  ClientToScreen(w, &origin);  // wheel positions come in screen coordinates
  Mark();
  SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), MAKELPARAM(origin.x + 30, origin.y + 40));
  options.swapMouse(true);
  SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 40));
  SendMessageW(w, WM_RBUTTONUP, 0, MAKELPARAM(30, 40));
  ASSERT_TRUE(WaitFor([&] { return Seen(e2e::kButtonRelease, 0, 2, 30, 40); }, 10s));
  std::vector<e2e::InputEvent> events = x.inputEvents();
  std::string buttons;
  for (size_t i = mark; i < events.size(); ++i) {
    if (events[i].type == e2e::kButtonPress) buttons += std::to_string(events[i].button);
    if (events[i].type == e2e::kButtonRelease) buttons += "^";
  }
  EXPECT_EQ(buttons, "5^5^5^2^");
}

// A zoomed picture larger than the window gets scroll bars; scrolling moves the part shown, so a
// click lands on the remote point under it. Back at 100 % the bars go again.
TEST_F(LiveDesktop, ScrollBarsFollowTheZoomAndMoveThePicture) {
  Connect();
  HWND w = desktop->getHWnd();
  SetWindowPos(w, nullptr, 0, 0, kScreenWidth, kScreenHeight, SWP_NOZORDER);
  desktop->setScale(200);
  SendMessageW(w, WM_PAINT, 0, 0);
  win32::testcontrols::ScrollBarState horizontal = win32::testcontrols::ScrollState(w, SB_HORZ);
  win32::testcontrols::ScrollBarState vertical = win32::testcontrols::ScrollState(w, SB_VERT);
  ASSERT_TRUE(horizontal.shown);
  ASSERT_TRUE(vertical.shown);
  EXPECT_EQ(horizontal.info.nMax, 2 * kScreenWidth);
  EXPECT_EQ(static_cast<int>(horizontal.info.nPage), kScreenWidth - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(static_cast<int>(vertical.info.nPage), kScreenHeight - GetSystemMetrics(SM_CYHSCROLL));
  struct Case {
    int bar, code, pos;
    int clickX, clickY, screenX, screenY;
  } cases[] = {
      {SB_HORZ, SB_THUMBPOSITION, 100, 20, 20, 60, 10},
      {SB_VERT, SB_THUMBTRACK, 60, 20, 20, 60, 40},
      {SB_HORZ, SB_PAGEUP, 0, 20, 20, 10, 40},     // back to the left edge (clamped)
      {SB_VERT, SB_LINEDOWN, 0, 20, 20, 10, 44},   // 5 % of the 183-pixel page: 9 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenY);
    ASSERT_TRUE(win32::testcontrols::Scroll(w, c.bar, c.code, c.pos));
    SendMessageW(w, WM_PAINT, 0, 0);
    Mark();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.clickX, c.clickY));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(c.clickX, c.clickY));
    EXPECT_TRUE(WaitFor([&] { return Seen(e2e::kButtonRelease, 0, 1, c.screenX, c.screenY); }, 10s));
  }
  desktop->setScale(100);
  SendMessageW(w, WM_PAINT, 0, 0);
  EXPECT_FALSE(win32::testcontrols::ScrollState(w, SB_HORZ).shown);
  EXPECT_FALSE(win32::testcontrols::ScrollState(w, SB_VERT).shown);
  EXPECT_TRUE(ShowsTheScreen());
}

}  // namespace
