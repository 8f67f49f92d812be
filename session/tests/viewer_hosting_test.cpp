// The hosted viewers and their collector, over in-memory remote-view streams: which viewers a
// stream's end closes, playback viewers, the search by peer, the collection of finished viewers
// and an exit that does not wait for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "session/ViewerCollector.h"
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

}  // namespace
