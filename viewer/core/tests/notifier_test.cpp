// The update notifier's passes and the cursor painter, with a window stand-in that records what it
// is told and what the frame buffer held at that moment.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/rfbkit/rfb_test_support.h"
#include "viewer/core/AutoLock.h"
#include "viewer/core/CursorPainter.h"
#include "viewer/core/FbUpdateNotifier.h"

using rfbtest::MakeFrameBuffer;
using rfbtest::PixelAt;

namespace {

// Runs FbUpdateNotifier on its own thread against a small frame buffer and checks which rectangles
// reach the window, in what order and with which corner pixel; CursorPainter is then tested
// directly, without a thread. The fixture leaves the notifier unresumed, so a test can queue
// changes first and let them go together with resume(). The window records each call under its
// mutex, tests poll those records with WaitUntil, and a marker rectangle flushes earlier passes
// before exact lists are compared.
LogWriter g_log(nullptr);

class RecordingWindow : public CoreEventsAdapter {
 public:
  void frameBufferUpdated(const FrameBuffer* fb, const Rect* rect) override {
    std::lock_guard<std::mutex> guard(lock);
    updates.push_back(*rect);
    cornerPixel.push_back(PixelAt(fb, 0, 0));
    // Thrown after both records are made, so a failed update still counts; unwinding releases the
    // mutex.
    if (throwOnUpdate) throw Exception(L"window failed");
  }
  void frameBufferResized(const FrameBuffer*) override {
    std::lock_guard<std::mutex> guard(lock);
    ++resized;
  }
  // Takes the mutex itself, which is not recursive: never call it while holding lock.
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return updates.size();
  }
  std::mutex lock;
  std::vector<Rect> updates;
  std::vector<uint32_t> cornerPixel;
  int resized = 0;
  bool throwOnUpdate = false;
};

// Polls every 2 ms and gives up after 30 s with false. The predicate runs without any lock held,
// so it must take the ones it needs.
bool WaitUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

struct NotifierFixture : ::testing::Test {
  void SetUp() override {
    fb = MakeFrameBuffer(8, 8, PixelFormat::eightBit());
    notifier = std::make_unique<FbUpdateNotifier>(fb.get(), &fbLock, &g_log);
    notifier->setAdapter(&window);
  }
  void TearDown() override {
    // The thread uses the buffer, the lock and the window, so it has to be finished before the
    // fixture's members are destroyed.
    notifier->terminate();
    notifier->wait();
  }
  // Passes reach the window in order: once a change made now has been delivered on its own, every
  // pass before it has been too. Waits for it and takes it off again, so that what the window was
  // told before is what remains (a marker merged into another change stays, and fails the test).
  void DeliverEverythingBefore() {
    // The bottom left pixel, which touches none of the rectangles the tests use, so it has no
    // reason to be merged with them. Needs a resumed notifier.
    Rect marker(0, 7, 1, 8);
    notifier->addRect(&marker);
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> guard(window.lock);
      return !window.updates.empty() && window.updates.back() == marker;
    })) << "the marker did not arrive on its own";
    std::lock_guard<std::mutex> guard(window.lock);
    window.updates.pop_back();
    window.cornerPixel.pop_back();
  }
  std::unique_ptr<FrameBuffer> fb;
  LocalMutex fbLock;
  RecordingWindow window;
  std::unique_ptr<FbUpdateNotifier> notifier;
};

TEST_F(NotifierFixture, ChangesBeforeTheThreadRunsAreMergedIntoOnePass) {
  // a and b share the edge x = 2 and have equal height, so they join exactly into (0, 0, 4, 2); c
  // touches neither and stays separate.
  Rect a(0, 0, 2, 2), b(2, 0, 4, 2), c(6, 6, 8, 8);
  notifier->addRect(&a);
  notifier->addRect(&b);
  notifier->addRect(&c);
  notifier->resume();
  ASSERT_TRUE(WaitUntil([&] { return window.count() >= 2; }));
  DeliverEverythingBefore();
  EXPECT_EQ(window.updates, (std::vector<Rect>{Rect(0, 0, 4, 2), Rect(6, 6, 8, 8)}));
}

TEST_F(NotifierFixture, NewSizeDropsPendingChangesAndDeliversTheWholeBuffer) {
  Rect a(0, 0, 2, 2);
  notifier->addRect(&a);
  notifier->notifyNewSize();
  notifier->resume();
  ASSERT_TRUE(WaitUntil([&] { return window.count() >= 1; }));
  DeliverEverythingBefore();
  EXPECT_EQ(window.resized, 1);
  EXPECT_EQ(window.updates, std::vector<Rect>{Rect(0, 0, 8, 8)});
}

TEST_F(NotifierFixture, AWindowThatThrowsLosesThatPassOnlyNotTheThread) {
  window.throwOnUpdate = true;
  Rect a(0, 0, 1, 1), b(4, 4, 5, 5);
  notifier->addRect(&a);
  notifier->addRect(&b);
  notifier->resume();
  // One recorded update is enough: a is noted before the throw, and b belongs to the same pass.
  ASSERT_TRUE(WaitUntil([&] { return window.count() >= 1; }));
  {
    std::lock_guard<std::mutex> guard(window.lock);
    window.throwOnUpdate = false;
  }
  // The next change arrives, and the rest of the failed pass never did.
  DeliverEverythingBefore();
  EXPECT_EQ(window.updates, std::vector<Rect>{a}) << "the rest of the pass is dropped";
}

TEST_F(NotifierFixture, CursorIsInTheCopyDuringTheCallButNeverLeftInTheBuffer) {
  const uint8_t pixels[4] = {9, 9, 9, 9};
  // One byte per row, leftmost pixel in the top bit: 0xC0 covers both pixels of a row two wide.
  const uint8_t mask[2] = {0xC0, 0xC0};
  Point hot(0, 0);
  notifier->setNewCursor(&hot, 2, 2, pixels, mask);
  notifier->resume();
  Rect a(0, 0, 1, 1);
  notifier->addRect(&a);
  ASSERT_TRUE(WaitUntil([&] { return window.count() >= 1; }));
  EXPECT_EQ(window.cornerPixel.back(), 0u) << "no pointer position known yet: no cursor";

  Point at(0, 0);
  // No rectangle is added here: the pointer's move must cause the second update by itself.
  notifier->updatePointerPos(&at);
  ASSERT_TRUE(WaitUntil([&] { return window.count() >= 2; }));
  DeliverEverythingBefore();
  EXPECT_EQ(window.cornerPixel.back(), 9u);
  {
    // The notifier's thread works on this buffer under the same lock, so the pixel is read between
    // its passes, after the cursor has been taken out.
    AutoLock guard(&fbLock);
    EXPECT_EQ(PixelAt(fb.get(), 0, 0), 0u);
  }
  // Counted after the marker was removed, so exactly one further update is the repaint.
  size_t before = window.count();
  notifier->setIgnoreShapeUpdates(true);
  ASSERT_TRUE(WaitUntil([&] { return window.count() > before; }));
  DeliverEverythingBefore();
  EXPECT_EQ(window.count(), before + 1);
  EXPECT_EQ(window.updates.back(), Rect(0, 0, 2, 2)) << "the old cursor's area is repainted once";
  EXPECT_EQ(window.cornerPixel.back(), 0u);
}

TEST(CursorPainter, CursorPartlyOutsideIsPaintedAndRestoredOnlyInside) {
  auto fb = MakeFrameBuffer(4, 4, PixelFormat::eightBit(), 1);
  CursorPainter painter(fb.get(), &g_log);
  const uint8_t pixels[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
  const uint8_t mask[3] = {0xE0, 0xE0, 0xE0};
  // With the hot spot at (1, 1) and the pointer at (0, 0), the 3x3 cursor spans -1 to 1 on both
  // axes; clipped to the buffer that leaves (0, 0, 2, 2).
  Point hot(1, 1);
  painter.setNewCursor(&hot, 3, 3, pixels, mask);
  EXPECT_TRUE(painter.paint().isEmpty()) << "not visible before a position is known";
  painter.erase();
  Point at(0, 0);
  painter.updatePointerPos(&at);
  EXPECT_EQ(painter.paint(), Rect(0, 0, 2, 2));
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 5u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 5u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 2), 1u);
  EXPECT_EQ(painter.erase(), Rect(0, 0, 2, 2));
  // All 16 one-byte pixels must again hold the 1 the buffer was filled with.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(static_cast<uint8_t*>(fb->getBuffer())[i], 1) << i;
  EXPECT_TRUE(painter.erase().isEmpty());
}

TEST(CursorPainter, ACursorTooLargeToHoldLeavesNoCursor) {
  auto fb = MakeFrameBuffer(4, 4, PixelFormat::fullColor());
  CursorPainter painter(fb.get(), &g_log);
  Point hot(0, 0), at(1, 1);
  // That is 4,294,836,225 pixels. The null arrays also require the size to be turned down before
  // any pixel or mask is read.
  painter.setNewCursor(&hot, 65535, 65535, nullptr, nullptr);
  // A known position rules out the other reason for an empty paint.
  painter.updatePointerPos(&at);
  EXPECT_TRUE(painter.paint().isEmpty());
}

}  // namespace
