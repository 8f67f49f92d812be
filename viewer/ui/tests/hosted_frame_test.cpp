// Playback frames in the session's viewer host, without a session: a frame's request for a
// recording opens a playback frame of its own, and closing the playback viewers closes their
// frames at once.
#include <string>
#include <vector>

#include "session/CZTViewerHost.h"
#include "viewer/ui/HostedViewerFrame.h"
#include "viewer/ui/tests/viewer_frame_fixture.h"

namespace {

using namespace viewer_frame_test;

// The frames made, by their settings.
class CountingFrames : public ViewerFrameFactory {
 public:
  std::unique_ptr<CZTHostedViewerWindow> CreateViewerWindow(const ZTViewerWindowSettings& settings,
                                                             CZTViewerReports* reports) override {
    made.push_back(settings);
    auto window = ViewerFrameFactory::CreateViewerWindow(settings, reports);
    frames.push_back(static_cast<HostedViewerFrame*>(window.get()));
    return window;
  }
  std::vector<ZTViewerWindowSettings> made;
  std::vector<HostedViewerFrame*> frames;
};

TEST_F(ViewerFrame, APlaybackFramesRequestOpensAnotherAndClosingPlaybacksClosesTheirFrames) {
  CountingFrames frames;
  CZTViewerHost viewers;
  viewers.SetWindowFactory(&frames);
  viewers.PlayRecording(L"C:\\rec\\first.fbs");
  ASSERT_EQ(frames.made.size(), 1u);
  EXPECT_TRUE(frames.made[0].playback);
  ASSERT_NE(frames.frames[0]->getHWnd(), nullptr);

  // As the toolbar's file choice does: the request reaches the host, which opens a second frame.
  // Only the host's reports are handled here: the engines' failures (there are no such files)
  // stay queued for their frames.
  StringStorage next(L"C:\\rec\\second.fbs");
  frames.frames[0]->openPlaybackFile(&next);
  EXPECT_EQ(frames.made.size(), 1u) << "opened later, not inside the frame's handler";
  MSG msg;
  while (PeekMessageW(&msg, nullptr, CZTViewerHost::kMsgViewerCommand, CZTViewerHost::kMsgViewerCommand, PM_REMOVE)) {
    DispatchMessageW(&msg);
  }
  ASSERT_EQ(frames.made.size(), 2u);
  EXPECT_TRUE(frames.made[1].playback);
  EXPECT_EQ(frames.made[1].title, L"C:\\rec\\second.fbs");
  EXPECT_TRUE(frames.made[1].peer.empty());

  // Closed before their engines reported anything: the frames go at once, without a message.
  std::vector<HWND> windows = {frames.frames[0]->getHWnd(), frames.frames[1]->getHWnd()};
  int boxes = 0;
  win32::testcontrols::SetModalHandler([&](HWND) { ++boxes; });
  viewers.CloseAllPlaybackViewers();
  EXPECT_FALSE(IsWindow(windows[0]));
  EXPECT_FALSE(IsWindow(windows[1]));
  EXPECT_TRUE(testing_support::WaitFor([&] {
    UiDriver::Pump();
    return viewers.allViewersClosed();
  }, std::chrono::seconds(10)));
  EXPECT_EQ(boxes, 0);
}

}  // namespace
