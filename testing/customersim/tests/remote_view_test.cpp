// A remote view end to end: the agent's engine over a remote-view stream through the tunnel
// stand-in and the pseudo-TCP, the customer's side (customersim) relaying to TigerVNC's Xvnc, and
// an X client on the Xvnc display that draws, watches its input and uses the clipboard.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "testing/liveview/LiveRemoteView.h"
#include "testing/support.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/RemoteViewerCore.h"
#include "testing/rfbkit/engine_test_support.h"

namespace {

using namespace std::chrono_literals;
using e2e::kScreenHeight;
using e2e::kScreenWidth;
using testing_support::ReadFile;
using testing_support::WaitFor;


LogWriter g_log(nullptr);

class Window : public rfbtest::EventLog, public CZTRecordRfbInputGateCallback, public CZTPlayRfbInputGateCallback {
 public:
  void recordingProgress(uint32_t, uint64_t fileLength) override {
    recordedLength = fileLength;
    ++recordedBlocks;
  }
  void recordingFailed(const StringStorage*) override { ++recordingFailures; }
  void playbackOpened(uint32_t, uint64_t fileLength) override { playLength = fileLength; }
  void blockLoaded(uint32_t blockTime, uint64_t nextOffset) override {
    playTime = blockTime;
    playOffset = nextOffset;
  }
  // The picture as 0x00RRGGBB pixels (the engine's full-colour format).
  std::vector<uint32_t> picture() {
    std::vector<uint8_t> bytes = frame();
    std::vector<uint32_t> pixels(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  std::atomic<int> recordedBlocks{0};
  std::atomic<uint64_t> recordedLength{0};
  std::atomic<int> recordingFailures{0};
  std::atomic<uint64_t> playLength{0};
  std::atomic<uint32_t> playTime{0};
  std::atomic<uint64_t> playOffset{0};
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class RemoteView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(live.Start({}, password()));
    engine = std::make_unique<RemoteViewerCore>(&g_log);
  }
  void TearDown() override {
    live.CloseStream();
    engine.reset();
    live.Finish();
  }
  virtual std::string password() { return ""; }

  void Connect(int32_t preferredEncoding = 7) {
    engine->setPreferredEncoding(preferredEncoding);
    engine->startOverChannel(nullptr, &window, live.socket.get(), true, &window, nullptr);
    ASSERT_TRUE(window.waitFor("connected", 20s)) << live.CustomerLog();
    // Input is taken from the working phase on. The picture of the new frame buffer (black, as
    // an idle X screen may well be) comes before it; any later notification comes after: the
    // first update, or the buffer set up again in the format the first request asks for.
    ASSERT_TRUE(window.waitForUpdates(2, 20s)) << live.CustomerLog();
    ASSERT_TRUE(ShowsTheScreen());
  }
  // Waits until the viewer shows what the X screen shows.
  bool ShowsTheScreen(std::chrono::milliseconds timeout = 15s) {
    std::vector<uint32_t> screen = x.screen();
    bool same = WaitFor([&] { return window.picture() == screen; }, timeout, 20ms);
    if (!same) {
      std::vector<uint32_t> picture = window.picture();
      size_t differ = 0;
      for (size_t i = 0; i < picture.size() && i < screen.size(); ++i) differ += picture[i] != screen[i];
      ADD_FAILURE() << differ << " pixels differ of " << screen.size() << " (picture has " << picture.size()
                    << "); session: " << Narrow(window.endText());
    }
    return same;
  }

  liveview::LiveRemoteView live;
  e2e::XScreen& x = live.x;
  std::unique_ptr<RemoteViewerCore> engine;
  Window window;
};

class RemoteViewEncoding : public RemoteView, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RemoteViewEncoding, FrameBufferEqualsTheScreenAfterDrawing) {
  x.drawPattern(1);
  Connect(GetParam());
  EXPECT_TRUE(ShowsTheScreen());
  x.drawPattern(2);  // incremental updates
  EXPECT_TRUE(ShowsTheScreen());
  x.fill(40, 30, 90, 70, 0x336699);
  x.copy(0, 0, 120, 80, 150, 100);  // CopyRect where it is offered
  EXPECT_TRUE(ShowsTheScreen());
  EXPECT_EQ(window.eventCount("ended"), 0u) << Narrow(window.endText());
}

INSTANTIATE_TEST_SUITE_P(Encodings, RemoteViewEncoding, ::testing::Values(0, 1, 2, 5, 7, 16),
                         [](const auto& info) {
                           switch (info.param) {
                             case 0: return std::string("Raw");
                             case 1: return std::string("CopyRect");
                             case 2: return std::string("Rre");
                             case 5: return std::string("Hextile");
                             case 7: return std::string("Tight");
                             default: return std::string("Zrle");
                           }
                         });

TEST_F(RemoteView, PointerAndKeyEventsArriveOnTheXSide) {
  Connect();
  engine->sendPointerEvent(0, 50, 60);
  engine->sendPointerEvent(1, 50, 60);
  engine->sendPointerEvent(0, 52, 61);
  engine->sendKeyEvent(true, 'a');
  engine->sendKeyEvent(false, 'a');
  engine->sendKeyEvent(true, 0xFF0D);  // Return
  engine->sendKeyEvent(false, 0xFF0D);
  auto seen = [&](int type, unsigned long keysym, unsigned button, int px, int py) {
    for (const auto& e : x.inputEvents()) {
      if (e.type != type) continue;
      if (keysym != 0 && e.keysym != keysym) continue;
      if (button != 0 && e.button != button) continue;
      if (px >= 0 && (e.x != px || e.y != py)) continue;
      return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return seen(e2e::kKeyRelease, 0xFF0D, 0, -1, -1); }, 10s));
  EXPECT_TRUE(seen(e2e::kMotion, 0, 0, 50, 60));
  EXPECT_TRUE(seen(e2e::kButtonPress, 0, 1, 50, 60));
  EXPECT_TRUE(seen(e2e::kButtonRelease, 0, 1, 52, 61));
  EXPECT_TRUE(seen(e2e::kKeyPress, 'a', 0, -1, -1));
  EXPECT_TRUE(seen(e2e::kKeyRelease, 'a', 0, -1, -1));
}

TEST_F(RemoteView, ClipboardTextGoesBothWays) {
  Connect();
  StringStorage text(L"from the agent 42");
  // On a busy machine Xvnc can take the text before its selection is ready to be read; the
  // agent's text is sent again every two seconds until the X side reads it.
  int sends = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (sends++ % 20 == 0) engine->sendCutTextEvent(&text);
        x.requestClipboard();
        return x.clipboardRead() == "from the agent 42";
      },
      20s, 100ms))
      << "X read: " << x.clipboardRead();

  // Xvnc asks a new owner for its text when it sees the owner change; a change it missed while
  // busy with the agent's text is made again.
  int tries = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (tries++ % 50 == 0) x.ownClipboard("from the customer 7");
        for (const auto& t : window.texts()) {
          if (t == L"from the customer 7") return true;
        }
        return false;
      },
      15s, 20ms))
      << "owner asked " << x.ownerRequests() << " times";
}

TEST_F(RemoteView, ClosingTheStreamEndsTheSessionWithItsText) {
  Connect();
  live.CloseStream();
  ASSERT_TRUE(window.waitFor("ended", 10s));
  EXPECT_EQ(window.eventCount("failed"), 1u);
  EXPECT_TRUE(window.endText() == L"网络连接已断开或被异常关闭" || window.endText() == L"网络连接被关闭")
      << Narrow(window.endText());
  // The stream closes for good once the viewer lets its socket go, and the customer's side ends.
  engine.reset();
  live.socket.reset();
  EXPECT_EQ(live.customer.wait(15s), 0) << live.CustomerLog();
}

TEST_F(RemoteView, CustomerSideEndingEndsTheSession) {
  Connect();
  x.close();  // (an X client whose server goes is ended by Xlib)
  live.xvnc.stop();  // the RFB server goes; the customer's side closes the stream
  ASSERT_TRUE(window.waitFor("ended", 20s)) << live.CustomerLog();
  EXPECT_EQ(window.eventCount("failed"), 1u);
  EXPECT_TRUE(window.endText() == L"网络连接已断开或被异常关闭" || window.endText() == L"网络连接被关闭")
      << Narrow(window.endText());
}

TEST_F(RemoteView, RecordingWithAPausePlaysBackAndEveryBlockCanBeSoughtTo) {
  // Block times come from the test's clock, which moves on 10 ms at each reading and 1.5 s during
  // the pause: the blocks' times differ, and a slow machine stretches no gap between them.
  std::atomic<DWORD> ticks{100000};
  engine->setRecordingTickSource([&] { return ticks += 10; });
  x.drawPattern(3);
  Connect(7);
  ASSERT_TRUE(ShowsTheScreen());
  const std::wstring path = L"C:\\session.fbs";
  StringStorage recording(path.c_str());
  engine->startRecording(&recording);  // the next update is the whole screen
  x.fill(10, 10, 50, 50, 0xFF0000);
  ASSERT_TRUE(ShowsTheScreen());
  ASSERT_TRUE(WaitFor([&] { return window.recordedBlocks.load() >= 2; }, 5s));

  // The pause begins with the update that shows the new picture (it waits for a message's start).
  engine->pauseRecording();
  x.drawPattern(4);  // shown live, not recorded
  ASSERT_TRUE(ShowsTheScreen());
  ticks += 1500;
  engine->resumeRecording();
  x.fill(200, 20, 60, 40, 0x00FF00);
  ASSERT_TRUE(ShowsTheScreen());
  const std::vector<uint32_t> finalScreen = x.screen();
  // Everything shown is in the file once the writer (blocks go out off the protocol thread) has
  // been still for a moment; the stop then waits for an update that does not come, and the file
  // is read as it stands, as a recording that is still open can be.
  const std::string native = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/session.fbs";
  int blocksSeen = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        const int blocks = window.recordedBlocks.load();
        const bool still = blocks == blocksSeen && ReadFile(native).size() == window.recordedLength.load();
        blocksSeen = blocks;
        return still;
      },
      10s, 300ms));
  engine->stopRecording();
  EXPECT_EQ(window.recordingFailures.load(), 0);

  // Block times leave the pause out.
  ByteArrayInputStream unused(nullptr, 0);
  CZTPlayRfbInputGate reader(&unused);
  ASSERT_TRUE(reader.openRecording(&recording)) << Narrow(reader.getOpenError().getString());
  const auto& index = reader.getIndex();
  ASSERT_GE(index.size(), 2u);
  uint32_t largestGap = 0, previous = 0;
  for (const auto& entry : index) {
    largestGap = std::max(largestGap, entry.first - previous);
    previous = entry.first;
  }
  EXPECT_LT(largestGap, 1000u) << "the pause of 1.5 s is not in the block times";

  // Playback in a viewer of its own reaches the same final frame.
  Window played;
  SocketIPv4 unattached;
  RemoteViewerCore player(&g_log);
  player.startOverChannel(&recording, &played, &unattached, true, nullptr, &played);
  ASSERT_TRUE(WaitFor([&] { return played.playLength > 0 && played.playOffset == played.playLength; }, 20s));
  EXPECT_TRUE(WaitFor([&] { return played.picture() == finalScreen; }, 10s)) << Narrow(played.endText());

  // A seek to each block decodes from there.
  for (const auto& entry : index) {
    player.seekPlayback(static_cast<int32_t>(entry.first));
    ASSERT_TRUE(WaitFor([&] { return played.playTime.load() >= entry.first; }, 5s)) << "block at " << entry.first;
    ASSERT_EQ(played.eventCount("ended"), 0u) << "seek to " << entry.first << ": " << Narrow(played.endText());
  }
  player.seekPlayback(0);
  EXPECT_TRUE(WaitFor([&] { return played.picture() == finalScreen; }, 10s));
  EXPECT_EQ(played.eventCount("ended"), 0u) << Narrow(played.endText());
}

class RemoteViewWithPassword : public RemoteView {
 protected:
  std::string password() override { return "secret12"; }
};

TEST_F(RemoteViewWithPassword, CustomerSideDoesTheServersPasswordExchange) {
  x.drawPattern(5);
  Connect(16);
  EXPECT_TRUE(ShowsTheScreen());
  EXPECT_EQ(std::wstring(engine->getRemoteDesktopName().getString()), L"e2e");
}

}  // namespace
