// The hub's viewer host with real frame windows, through real processes: the hub on this thread
// against the tunnel service, the customer's program (customersim) running a script and relaying
// the remote view to TigerVNC's Xvnc. The agent's remote request opens a ViewerWindow that shows
// the X screen and whose commands reach the session; the agent's close of the frame ends the view
// while the session goes on, and the customer's end of the session closes the frame.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dui/UIResource.h"
#include "session/CZTViewerHost.h"
#include "testing/hubkit/hub_fixture.h"
#include "testing/liveview/LiveRemoteView.h"
#include "viewer/ui/HostedViewerFrame.h"
#include "viewer/ui/tests/shown_picture.h"

namespace {

using namespace session_test;
using e2e::kScreenHeight;
using e2e::kScreenWidth;

// The viewer log: the lines the engines and frames write (from their own threads).
class RecordingLogger : public Logger {
 public:
  void print(int, const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.emplace_back(text);
  }
  bool Has(const std::wstring& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
  }

 private:
  std::mutex m_lock;
  std::vector<std::wstring> m_lines;
};

// The hub, with the viewers' requests for a new remote-view stream counted.
class ReopenCountingHub : public WatchedHub {
 public:
  using WatchedHub::WatchedHub;
  void ReopenRemoteView(const std::string& peer, uint16_t index) override {
    reopened.push_back(peer + "/" + std::to_string(index));
    WatchedHub::ReopenRemoteView(peer, index);
  }
  std::vector<std::string> reopened;
};

class HostedFrames : public HubTest {
 protected:
  std::unique_ptr<WatchedHub> MakeHub() override { return std::make_unique<ReopenCountingHub>(&m_clock); }

  void SetUp() override {
    HubTest::SetUp();
    if (HasFatalFailure()) return;
    // The frame's toolbar draws from the skin beside the program.
    ASSERT_TRUE(CreateDirectories(L"C:\\app\\skin\\"));
    ASSERT_TRUE(ts::InstallPrograms(m_app, {"skin/skin.zip"}));
    DuiLib::CResourceStore::Instance().Reset();
    m_frames = std::make_unique<ViewerFrameFactory>(&m_logger);
    // Full colour at full size, so that the frame's pixels are the X screen's.
    m_frames->getRemoteOptions().set8BitColor(false);
    m_frames->getRemoteOptions().setScale(1, 1);
    m_viewers = std::make_unique<CZTViewerHost>();
    m_viewers->SetWindowFactory(m_frames.get());
    m_viewers->SetLog(&m_viewerLog);
    m_viewers->SetHub(m_hub.get());
    m_hub->SetViewerHost(m_viewers.get());
    ASSERT_TRUE(m_live.StartScreen());
  }
  void TearDown() override {
    HubTest::TearDown();
    // The host's end collects what is left: engines first, then their frames.
    m_viewers.reset();
    m_frames.reset();
  }

  // An outgoing session whose customer accepts the chat, says "ready", relays the agent's remote
  // view to Xvnc and then runs the rest of the script.
  CZTSupportUnit* OpenSession(const std::string& rest) {
    const std::string file = NativePath("customer.script");
    const std::string script = "answer-chat accept\naccept\nwait chat?\nsay ready\nremote-bridge " +
                               std::to_string(m_live.xvnc.port) + "\n" + rest;
    if (!ts::WriteFile(file, script)) return nullptr;
    if (!m_live.StartCustomer({"--account", kCustomer, "--script", file})) return nullptr;
    auto* unit = static_cast<CZTSupportUnit*>(m_hub->ConnectToParty(kCustomer));
    if (!Pump([&] { return Said(L"ready"); }, 20s)) return nullptr;
    return unit;
  }
  bool Said(const std::wstring& text) {
    for (const ChatJournal::Shown& shown : m_windows.journal.shown) {
      if (shown.text == text) return true;
    }
    return false;
  }
  bool Journal(const std::wstring& entry) {
    const std::vector<std::wstring>& service = m_windows.journal.service;
    return std::find(service.begin(), service.end(), entry) != service.end();
  }
  // The frame of the one viewer the host holds, or null.
  HostedViewerFrame* TheFrame() {
    HostedViewerFrame* found = nullptr;
    m_viewers->GetCollector().forEach(
        [&](ViewerInstance& instance) { found = dynamic_cast<HostedViewerFrame*>(&instance.getWindow()); });
    return found;
  }
  // The agent's remote request: a frame opens, shows itself and then the customer's screen.
  ViewerWindow* OpenFrame(CZTSupportUnit* unit) {
    EXPECT_TRUE(unit->StartRemote());
    HostedViewerFrame* hosted = nullptr;
    if (!Pump([&] { return (hosted = TheFrame()) != nullptr && hosted->getFrame()->isConnected(); }, 20s)) {
      ADD_FAILURE() << "no frame showed the session: " << m_live.CustomerLog() << Log();
      return nullptr;
    }
    ViewerWindow* frame = hosted->getFrame();
    const std::vector<uint32_t> screen = m_live.x.screen();
    HWND desktop = frame->getDesktopWindow()->getHWnd();
    if (!Pump([&] { return viewer_test::Shown(desktop, kScreenWidth, kScreenHeight) == screen; }, 20s)) {
      ADD_FAILURE() << "the frame does not show the X screen";
      return nullptr;
    }
    return frame;
  }
  int WaitForCustomer() {
    if (!Pump([&] { return !m_live.customer.running(); }, 60s)) return -1;
    return m_live.customer.wait(1s);
  }
  void ExpectSessionEnded() {
    ASSERT_TRUE(Pump([&] { return m_hub->UnitCount() == 0; })) << m_live.CustomerLog() << Log();
    EXPECT_EQ(m_hub->finalMessages, 1);
  }

  liveview::LiveRemoteView m_live;
  RecordingLogger m_logger;
  LogWriter m_viewerLog{&m_logger};
  std::unique_ptr<ViewerFrameFactory> m_frames;
  std::unique_ptr<CZTViewerHost> m_viewers;
};

TEST_F(HostedFrames, TheAgentsRemoteRequestOpensAFrameWhoseCloseEndsTheViewWhileTheSessionGoesOn) {
  m_live.x.drawPattern(5);
  CZTSupportUnit* unit = OpenSession("wait-remote-closed\nwait-file " + NativePath("go") +
                                     "\nsay still here\ndisconnect\nwait-closed\n");
  ASSERT_NE(unit, nullptr) << m_live.CustomerLog() << Log();
  ViewerWindow* frame = OpenFrame(unit);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(IsWindowVisible(frame->getHWnd()));
  EXPECT_EQ(m_viewers->FindViewer(kCustomer), frame->getHWnd());
  EXPECT_TRUE(Pump([&] { return Journal(L"remote shown"); })) << "the frame's remote_show reached the chat window";
  EXPECT_TRUE(m_logger.Has(L"Received message: FB_UPDATE")) << "the engine writes to the viewer log it was given";
  // The hub raises its customer's frame in front of another window.
  SetForegroundWindow(frame->getDesktopWindow()->getHWnd());
  m_hub->RaiseViewer(kCustomer);
  EXPECT_EQ(GetForegroundWindow(), frame->getHWnd());

  // The frame's commands reach the session: the chat window, a remote tool for the customer's
  // program, and the request for a new stream (refused by the unit while its view runs).
  frame->onToolbarCommand(1);
  EXPECT_TRUE(Pump([&] { return m_windows.journal.shownFromViewer == 1; }));
  SendMessageW(frame->getHWnd(), WM_COMMAND, ViewerWindow::kTaskManager, 0);
  EXPECT_TRUE(Pump([&] { return Log().find("==> header:command name:taskmanager") != std::string::npos; })) << Log();
  frame->onToolbarCommand(2);
  auto& hub = static_cast<ReopenCountingHub&>(*m_hub);
  ASSERT_TRUE(Pump([&] { return !hub.reopened.empty(); }));
  EXPECT_EQ(hub.reopened[0], std::string(kCustomer) + "/" + std::to_string(TheFrame()->getStreamIndex()));

  // The agent closes the frame: the view ends (the customer's relay sees it), the session not.
  SendMessageW(frame->getHWnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Pump([&] { return m_viewers->allViewersClosed(); })) << "the frame is collected";
  EXPECT_EQ(m_viewers->FindViewer(kCustomer), nullptr);
  EXPECT_TRUE(Pump([&] { return Journal(L"remote ended"); })) << Log();
  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  EXPECT_TRUE(Pump([&] { return Said(L"still here"); }, 20s)) << m_live.CustomerLog();
  EXPECT_EQ(WaitForCustomer(), 0) << m_live.CustomerLog();
  ExpectSessionEnded();
}

TEST_F(HostedFrames, TheCustomerEndingTheSessionClosesTheFrame) {
  m_live.x.drawPattern(6);
  CZTSupportUnit* unit =
      OpenSession("wait-file " + NativePath("go") + "\nend-service\nwait-remote-closed\nwait-closed\n");
  ASSERT_NE(unit, nullptr) << m_live.CustomerLog() << Log();
  ViewerWindow* frame = OpenFrame(unit);
  ASSERT_NE(frame, nullptr);
  const HWND window = frame->getHWnd();

  ASSERT_TRUE(ts::WriteFile(NativePath("go"), "go"));
  EXPECT_EQ(WaitForCustomer(), 0) << m_live.CustomerLog();
  ExpectSessionEnded();
  EXPECT_TRUE(Pump([&] { return m_viewers->allViewersClosed(); })) << "the frame closed and was collected";
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
