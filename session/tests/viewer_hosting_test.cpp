// The hosted viewers and their collector, over in-memory remote-view streams: which viewers a
// stream's end closes, playback viewers, the search by peer, the collection of finished viewers
// and an exit that does not wait for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "foundation/string_helpers.h"
#include "session/ConnectionListener.h"
#include "session/OrbelonViewer.h"
#include "session/ViewerCollector.h"
#include "platform/win32/standin/testcontrols.h"
#include "platform/win32/standin/testscreen.h"
#include "viewer/core/BaseWindow.h"
#include "viewer/core/SocketException.h"
#include "testing/rfbkit/engine_test_support.h"
#include "testing/support.h"

namespace {

using namespace std::chrono_literals;

class CountingReports : public CZTViewerReports {
 public:
  void OnViewerCommand(const std::string&, uint16_t, const std::wstring& command, const std::wstring&) override {
    if (command == L"remote_show") ++shown;
  }
  void OnReopenRemoteView(const std::string&, uint16_t) override {}
  void OnPlaybackRequested(const std::wstring&) override {}
  void OnViewerEnded() override { ++ended; }
  std::atomic<int> shown{0};
  std::atomic<int> ended{0};
};

class ViewerHostingTest : public ::testing::Test {
 protected:
  ViewerInstance* Add(rfbtest::PipeChannel* channel, const std::string& peer, bool playback) {
    ZTViewerWindowSettings settings;
    settings.peer = peer;
    settings.index = 257;
    settings.title = L"view";
    settings.playback = playback;
    auto* instance = new ViewerInstance(channel, settings, &m_reports, &m_log);
    m_collector.addInstance(instance);
    return instance;
  }
  // The streams outlive the viewers on them.
  rfbtest::PipeChannel m_stream, m_other, m_failing, m_waiting;
  LogWriter m_log{nullptr};
  CountingReports m_reports;
  std::atomic<int> m_wakes{0};
  ViewerCollector m_collector{[this] { ++m_wakes; }};
};

TEST_F(ViewerHostingTest, AStreamsEndClosesItsViewersOnlyAndTheCollectorFindsThem) {
  rfbtest::PipeChannel& stream = m_stream;
  rfbtest::PipeChannel& other = m_other;
  ViewerInstance* first = Add(&stream, "123456789", false);
  ViewerInstance* second = Add(&stream, "123456789", false);
  ViewerInstance* elsewhere = Add(&other, "987654321", false);
  ViewerInstance* playback = Add(nullptr, "", true);
  ASSERT_TRUE(m_collector.resume());

  // Peers are found without case; none for a peer without a viewer.
  EXPECT_EQ(m_collector.findViewer("123456789"), first);
  EXPECT_EQ(m_collector.findViewer("F00000009"), nullptr);
  ViewerInstance* lettered = Add(&other, "f00000009", false);
  EXPECT_EQ(m_collector.findViewer("F00000009"), lettered);

  m_collector.closeViewersOf(&stream);
  EXPECT_TRUE(first->getWindow().isDestroyed());
  EXPECT_TRUE(second->getWindow().isDestroyed());
  EXPECT_FALSE(elsewhere->getWindow().isDestroyed());
  EXPECT_FALSE(playback->getWindow().isDestroyed()) << "a playback has no stream";
  // The collector's thread finds the finished ones and wakes the main thread, which deletes them.
  ASSERT_TRUE(testing_support::WaitFor([&] { return m_wakes.load() > 0; }, 10s));
  m_collector.collect();
  EXPECT_EQ(m_collector.count(), 3u);

  m_collector.closePlaybackViewers();
  EXPECT_TRUE(playback->getWindow().isDestroyed());
  EXPECT_FALSE(elsewhere->getWindow().isDestroyed());
  m_collector.collect();
  EXPECT_EQ(m_collector.count(), 2u);
}

// A viewer whose session fails by itself ends through its window and is collected; at the exit a
// viewer whose engine waits for the server is stopped, not waited for without end.
TEST_F(ViewerHostingTest, FailedViewersAreCollectedAndTheExitStopsWaitingEngines) {
  rfbtest::PipeChannel& failing = m_failing;
  rfbtest::PipeChannel& waiting = m_waiting;
  ViewerInstance* missing = Add(nullptr, "", true);
  EXPECT_TRUE(missing->start(L"C:\\no\\such\\recording.fbs"));
  ASSERT_TRUE(testing_support::WaitFor([&] { return missing->getWindow().isDestroyed(); }, 10s));
  EXPECT_FALSE(missing->getHeadlessWindow()->getEndText().empty());

  ViewerInstance* refused = Add(&failing, "123456789", false);
  ASSERT_TRUE(refused->start(L""));
  failing.closeStream();  // the stream goes before the server said anything
  ASSERT_TRUE(testing_support::WaitFor([&] { return refused->getWindow().isDestroyed(); }, 10s));
  EXPECT_EQ(m_reports.shown.load(), 0);
  m_collector.collect();
  EXPECT_EQ(m_collector.count(), 0u);

  ViewerInstance* live = Add(&waiting, "123456789", false);
  ASSERT_TRUE(live->start(L""));
  std::vector<uint8_t> version;
  ASSERT_TRUE(waiting.serverRead(12, &version));  // the engine now waits for ServerInit
  m_collector.destroyAllInstances();
  EXPECT_EQ(m_collector.count(), 0u);
  EXPECT_GE(waiting.closeCalls, 1) << "the viewer's end closed its stream";
}

// The application object with a listener whose address resolution fails while failListener is set.
class ListenerFailingViewer : public OrbelonViewer {
 public:
  using OrbelonViewer::OrbelonViewer;
  bool failListener = true;
  int listenersMade = 0;

 protected:
  std::unique_ptr<ConnectionListener> MakeListener(uint16_t port) override {
    if (failListener) throw SocketException(L"the listener's address does not resolve");
    ++listenersMade;
    return OrbelonViewer::MakeListener(port);
  }
};

TEST(ViewerCommandLine, AHostOfItsOwnGetsAViewerThatEndsWithItsConnectionError) {
  struct Case {
    const wchar_t* commandLine;
    size_t viewers;
  } cases[] = {
      {L"agentdesk.exe -host=127.0.0.1 -port=5999 -password=pw", 1},
      {L"agentdesk.exe 127.0.0.1::5999", 1},
      {L"agentdesk.exe -relogin agentdesk://start?x::y", 0},  // the program's own items
      {L"agentdesk.exe", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.commandLine));
    OrbelonViewer application(GetModuleHandleW(nullptr));
    application.applyViewerCommandLine(c.commandLine);
    ViewerCollector& collector = application.GetViewerHost().GetCollector();
    ASSERT_EQ(collector.count(), c.viewers);
    if (c.viewers == 0) continue;
    std::wstring title, endText;
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          bool ended = false;
          collector.forEach([&](ViewerInstance& viewer) {
            title = viewer.getWindow().getTitle();
            ended = viewer.getWindow().isDestroyed();
            endText = viewer.getHeadlessWindow()->getEndText();
          });
          return ended;
        },
        10s));
    EXPECT_NE(title.find(L"127.0.0.1"), std::wstring::npos);
    EXPECT_FALSE(endText.empty()) << "the connection error";
    collector.collect();
    EXPECT_TRUE(application.allViewersClosed());
  }
}

TEST(ViewerCommandLine, AListenerThatFailsShowsTheApplicationErrorAndCanBeTriedAgain) {
  ListenerFailingViewer application(GetModuleHandleW(nullptr));
  std::wstring caption, text;
  UINT type = 0;
  win32::testcontrols::SetModalHandler([&](HWND box) {
    caption = win32::testcontrols::Text(box);
    text = win32::testcontrols::MessageBoxText(box);
    type = win32::testcontrols::MessageBoxType(box);
  });
  application.applyViewerCommandLine(L"agentdesk.exe -listen");
  win32::testcontrols::SetModalHandler(nullptr);
  EXPECT_EQ(caption, L"Application Error");
  EXPECT_EQ(text, L"the listener's address does not resolve");
  EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  application.failListener = false;
  EXPECT_TRUE(application.openListener(OrbelonViewer::kListenPort)) << "listening mode stayed off";
  EXPECT_TRUE(application.openListener(OrbelonViewer::kListenPort));
  EXPECT_EQ(application.listenersMade, 1) << "once";
}

// A frame of the viewer's class that keeps the commands it gets.
class CommandFrame : public BaseWindow {
 public:
  std::vector<WPARAM> commands;

 protected:
  bool onCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(wParam);
    return true;
  }
};

// The application object's accelerators act on the active viewer frame only: Escape leaves full
// screen (a popup frame) and goes to the remote desktop of a windowed one; the shortcuts of the
// table arrive as commands from an accelerator.
TEST(ViewerAccelerators, EscapeLeavesFullScreenOnlyAndTheTableActsOnViewerFramesOnly) {
  OrbelonViewer application(GetModuleHandleW(nullptr));
  CommandFrame frame;
  frame.setClass(OrbelonViewer::kFrameClass);
  ASSERT_TRUE(frame.createWindow(L"viewer", WS_OVERLAPPEDWINDOW));
  ASSERT_TRUE(SetForegroundWindow(frame.getHWnd()));
  auto key = [&](WPARAM code) {
    MSG msg{};
    msg.hwnd = frame.getHWnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = code;
    return application.PreTranslateMessage(&msg);
  };
  EXPECT_FALSE(key(VK_ESCAPE)) << "windowed: Escape is the remote desktop's";
  EXPECT_TRUE(frame.commands.empty());
  SetWindowLongPtrW(frame.getHWnd(), GWL_STYLE, WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(key(VK_ESCAPE));
  EXPECT_EQ(frame.commands, (std::vector<WPARAM>{MAKEWPARAM(OrbelonViewer::kEscapeCommand, 1)}));
  for (int held : {VK_SHIFT, VK_CONTROL, VK_MENU}) win32::testscreen::SetKeyDown(held, true);
  EXPECT_TRUE(key('F'));
  for (int held : {VK_SHIFT, VK_CONTROL, VK_MENU}) win32::testscreen::SetKeyDown(held, false);
  EXPECT_EQ(frame.commands.back(), MAKEWPARAM(40005, 1));
  EXPECT_FALSE(key('F')) << "without its modifiers";
  EXPECT_EQ(frame.commands.size(), 2u);

  // Another window active: the frame's table is not used.
  CommandFrame other;
  other.setClass(L"NotAViewerFrame");
  ASSERT_TRUE(BaseWindow::registerClass(L"NotAViewerFrame"));
  ASSERT_TRUE(other.createWindow(L"other", WS_POPUP));
  ASSERT_TRUE(SetForegroundWindow(other.getHWnd()));
  EXPECT_FALSE(key(VK_ESCAPE));
  EXPECT_EQ(frame.commands.size(), 2u);
  EXPECT_TRUE(other.commands.empty());
}

}  // namespace
