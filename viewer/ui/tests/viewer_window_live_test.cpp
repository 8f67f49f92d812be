// A hosted viewer frame over a live session: the engine over a remote-view stream through the
// tunnel stand-in, the customer's side (customersim) relaying to TigerVNC's Xvnc, and an X client
// on the Xvnc display that draws and watches the input that reaches it. The frame is driven as
// the agent drives it: its toolbar, its classic bar and its close.

#include <algorithm>
#include <chrono>

#include "testing/liveview/LiveRemoteView.h"
#include "testing/support.h"
#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/CZTPlayRfbInputGate.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/tests/shown_picture.h"
#include "viewer/ui/tests/viewer_frame_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace viewer_frame_test;
using e2e::kScreenHeight;
using e2e::kScreenWidth;
using testing_support::WaitFor;
using viewer_test::Shown;


LogWriter g_log(nullptr);

class LiveFrame : public ViewerFrame {
 protected:
  void SetUp() override {
    ViewerFrame::SetUp();
    ASSERT_TRUE(live.Start({"--files", remoteFolder()}));
    engine = std::make_unique<RemoteViewerCore>(&g_log);
  }
  void TearDown() override {
    // As the host ends a session: the stream, then the engine, then the frame.
    live.CloseStream();
    engine.reset();
    live.Finish();
    ViewerFrame::TearDown();
  }
  // The customer's files, which the file-transfer window lists.
  static std::string remoteFolder() {
    std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/remote";
    // Only these notes: the drive root keeps what earlier tests of the program put there.
    testing_support::EmptyFolder(folder);
    std::filesystem::create_directories(folder);
    testing_support::WriteFile(folder + "/notes.txt", "customer's notes");
    return folder;
  }
  bool Sent(const std::wstring& command) {
    return std::find(host.commands.begin(), host.commands.end(), command) != host.commands.end();
  }
  // Runs the frame's messages until the condition holds.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
    return WaitFor([&] {
      UiDriver::Pump();
      return done();
    }, timeout, 10ms);
  }
  bool ShowsTheScreen() {
    std::vector<uint32_t> screen = x.screen();
    HWND desktop = frame->getDesktopWindow()->getHWnd();
    return PumpUntil([&] { return Shown(desktop, kScreenWidth, kScreenHeight) == screen; });
  }
  bool Seen(int type, unsigned long keysym, unsigned button, int px, int py) {
    for (const e2e::InputEvent& e : x.inputEvents()) {
      if (e.type != type || (keysym != 0 && e.keysym != keysym) || (button != 0 && e.button != button)) continue;
      if (px >= 0 && (e.x != px || e.y != py)) continue;
      return true;
    }
    return false;
  }

  liveview::LiveRemoteView live;
  e2e::XScreen& x = live.x;
  FileTransferCapability fileTransfer;  // outlives the engine that carries it
  std::unique_ptr<RemoteViewerCore> engine;
};

TEST_F(LiveFrame, HostedViewerShowsTheDesktopTakesInputRecordsAndCloses) {
  x.drawPattern(4);
  options.set8BitColor(false);
  options.setScale(1, 1);
  Open();
  engine->getExtensions()->addExtension(&fileTransfer);
  frame->setFileTransfer(&fileTransfer);
  frame->startLive(engine.get(), live.socket.get());
  ASSERT_TRUE(PumpUntil([&] { return Sent(L"remote_show"); }, 20s)) << live.CustomerLog();
  EXPECT_TRUE(frame->isConnected());
  EXPECT_TRUE(IsWindowVisible(frame->getHWnd()));
  wchar_t title[64] = {};
  GetWindowTextW(frame->getHWnd(), title, 64);
  EXPECT_STREQ(title, L"Customer A");
  ASSERT_TRUE(ShowsTheScreen());
  // Sized to the picture (headless frames have no border), centred in the work area.
  RECT rect{};
  GetWindowRect(frame->getHWnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, kScreenWidth);
  EXPECT_EQ(rect.bottom - rect.top, kScreenHeight + 1);

  // Zoomed in from the toolbar's view menu number: a click lands on the remote point it shows.
  frame->onToolbarCommand(17);
  EXPECT_EQ(frame->getCurrentScale(), 150);
  HWND desktop = frame->getDesktopWindow()->getHWnd();
  SendMessageW(desktop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 90));
  SendMessageW(desktop, WM_LBUTTONUP, 0, MAKELPARAM(150, 90));
  EXPECT_TRUE(PumpUntil([&] { return Seen(e2e::kButtonRelease, 0, 1, 100, 60); }));
  frame->onToolbarCommand(19);
  EXPECT_EQ(frame->getCurrentScale(), 100);

  // Ctrl+Alt+Del from the classic bar reaches X; a key typed in the desktop window too.
  SendMessageW(frame->getHWnd(), WM_COMMAND, ViewerWindow::kCtrlAltDel, 0);
  EXPECT_TRUE(PumpUntil([&] { return Seen(e2e::kKeyRelease, 0xFFFF, 0, -1, -1); }));
  SendMessageW(desktop, WM_KEYDOWN, 'K', 0x250001);
  SendMessageW(desktop, WM_KEYUP, 'K', 0xC0250001);
  EXPECT_TRUE(PumpUntil([&] { return Seen(e2e::kKeyRelease, 'k', 0, -1, -1); }));

  // Recording from the toolbar: the file dialog's answer, "recording" shown with the first block.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\rec", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  win32::testshell::SetFileDialogAnswerer([](const win32::testshell::FileDialogRequest&) {
    return std::vector<std::wstring>{L"C:\\rec\\manual.fbs"};
  });
  ASSERT_TRUE(Toolbar().Control(L"btn_record").Click());
  ASSERT_TRUE(Toolbar().Control(L"btn_start_record").Click());
  x.fill(20, 20, 60, 40, 0x00FF00);
  ASSERT_TRUE(PumpUntil([&] { return Toolbar().Control(L"btn_stop_record").Enabled(); }));
  EXPECT_FALSE(Toolbar().Control(L"label_record_size").Text().empty());
  ASSERT_TRUE(ShowsTheScreen());
  ASSERT_TRUE(Toolbar().Control(L"btn_stop_record").Click());
  // The recording stops at its next message boundary: a block it reports on its way there does
  // not show it as running again.
  frame->recordingProgress(5000, 1 << 20);
  UiDriver::Pump();
  EXPECT_TRUE(Toolbar().Control(L"btn_start_record").Enabled());
  EXPECT_FALSE(Toolbar().Control(L"btn_stop_record").Enabled());
  EXPECT_STREQ(frame->getRecordingPath().getString(), L"C:\\rec\\manual.fbs");

  // Full screen and back from the toolbar's first page.
  ASSERT_TRUE(Toolbar().Control(L"btn_normal").Click());
  ASSERT_TRUE(Toolbar().Control(L"btn_fullscreen").Click());
  UiDriver::Pump();
  EXPECT_TRUE(frame->isFullScreen());
  GetWindowRect(frame->getHWnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXSCREEN));
  ASSERT_TRUE(Toolbar().Control(L"btn_fullscreen").Click());
  UiDriver::Pump();
  EXPECT_FALSE(frame->isFullScreen());

  // The file-transfer window from the classic bar lists the customer's root.
  SendMessageW(frame->getHWnd(), WM_COMMAND, ViewerWindow::kFileTransfer, 0);
  HWND transfer = win32::testcontrols::FindDialog(123);
  ASSERT_NE(transfer, nullptr);
  EXPECT_TRUE(PumpUntil([&] {
    std::vector<std::vector<std::wstring>> rows = win32::testcontrols::ListRows(GetDlgItem(transfer, 1024));
    return !rows.empty() && rows[0][0] == L"notes.txt";
  }));

  // Closed by the agent: the idle file-transfer window lets it, the window goes, the host then
  // ends the session.
  ASSERT_TRUE(UiWindow(frame->getHWnd()).Close());
  UiDriver::Pump();
  EXPECT_TRUE(frame->isDestroyed());
  EXPECT_FALSE(IsWindow(transfer));

  // The recording, stopped from the toolbar, plays back once the host has ended the session:
  // the stop takes effect at the engine's next update, and until the recording is closed its
  // writer may not have written the blocks it took (the first block goes out at the start).
  live.CloseStream();
  engine.reset();
  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate reader(&unused);
  StringStorage path(L"C:\\rec\\manual.fbs");
  ASSERT_TRUE(reader.openRecording(&path));
  EXPECT_GE(reader.getIndex().size(), 1u);
}

// With automatic recording set, a live view records into the chosen folder from its start: the
// toolbar shows it, and the file plays back once the session is over.
TEST_F(LiveFrame, AutomaticRecordingRecordsALiveViewFromItsStart) {
  ASSERT_TRUE(testing_support::WriteFile(AppFile("config.ini"),
                                         "[Main]\r\nauto_record=1\r\nrecord_path=C:\\rec\\auto\\\r\n"));
  x.drawPattern(2);
  options.set8BitColor(false);
  options.setScale(1, 1);
  Open();
  frame->startLive(engine.get(), live.socket.get());
  ASSERT_TRUE(PumpUntil([&] { return Sent(L"remote_show"); }, 20s)) << live.CustomerLog();
  ASSERT_TRUE(PumpUntil([&] { return Toolbar().Control(L"btn_stop_record").Enabled(); }, 20s))
      << "no recording started";
  const std::wstring path = frame->getRecordingPath().getString();
  EXPECT_EQ(path.rfind(L"C:\\rec\\auto\\", 0), 0u) << WideToUtf8(path);
  x.fill(10, 10, 30, 30, 0xFF0000);
  ASSERT_TRUE(ShowsTheScreen());
  ASSERT_TRUE(UiWindow(frame->getHWnd()).Close());
  UiDriver::Pump();
  live.CloseStream();
  engine.reset();
  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate reader(&unused);
  StringStorage file(path.c_str());
  ASSERT_TRUE(reader.openRecording(&file));
  EXPECT_GE(reader.getIndex().size(), 2u) << "the start and at least the whole screen";
}

}  // namespace
