/*
 * Tests the message thread and the signals with real threads and short delays. Handlers record
 * what they receive under a lock, and the tests poll an atomic count or hold a handler at a gate,
 * so order and blocking are observed without relying on exact timing. The signal tests destroy one
 * side of a connection and then use the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/jingle/Thread.h"
#include "platform/jingle/TransportChannel.h"
#include "platform/jingle/sigslot.h"

namespace {

using namespace std::chrono_literals;

class Recorder : public talk_base::MessageHandler {
 public:
  void OnMessage(talk_base::Message* msg) override {
    std::lock_guard<std::mutex> lock(m_lock);
    ids.push_back(msg->message_id);
    if (msg->pdata) values.push_back(static_cast<talk_base::TypedMessageData<int>*>(msg->pdata)->data());
    // Raised after both vectors are filled, so a test that has seen the count reach its number can
    // read them without the lock.
    ++count;
  }
  std::vector<uint32_t> snapshot() {
    std::lock_guard<std::mutex> lock(m_lock);
    return ids;
  }
  std::mutex m_lock;
  std::vector<uint32_t> ids;
  std::vector<int> values;
  std::atomic<int> count{0};
};

// Polls with a limit of 30 seconds, so a lost message fails the test instead of hanging it.
bool WaitCount(Recorder& r, int n) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (r.count < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return r.count >= n;
}

TEST(JingleThread, DispatchesByDueTimeThenPostingOrder) {
  talk_base::Thread thread("test");
  Recorder r;
  // Posted first but due 60 ms later, so it must come after 1 and 2, which are due at once and
  // keep their posting order.
  thread.PostDelayed(60, &r, 3);
  thread.Post(&r, 1, new talk_base::TypedMessageData<int>(7));
  thread.Post(&r, 2);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(WaitCount(r, 3));
  EXPECT_EQ(r.snapshot(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(r.values, std::vector<int>{7});
}

// Holds message 1 in its handler until released; notes when it has finished.
class GatedRecorder : public Recorder {
 public:
  void OnMessage(talk_base::Message* msg) override {
    if (msg->message_id == 1) {
      std::unique_lock<std::mutex> lock(m_gate);
      m_entered = true;
      m_changed.notify_all();
      // The wait gives up the gate's lock, so Release can take it; the flag also covers a Release
      // that came before the wait.
      m_changed.wait(lock, [&] { return m_released; });
    }
    Recorder::OnMessage(msg);
    // Set after the message is recorded, so it marks the end of the handler's work.
    if (msg->message_id == 1) finished = true;
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(m_gate);
    m_changed.wait(lock, [&] { return m_entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_gate);
    m_released = true;
    m_changed.notify_all();
  }
  std::atomic<bool> finished{false};

 private:
  std::mutex m_gate;
  std::condition_variable m_changed;
  bool m_entered = false, m_released = false;
};

// Reports its own deletion through the flag, which must outlive it.
struct NotedData : talk_base::MessageData {
  explicit NotedData(std::atomic<bool>* deleted) : m_deleted(deleted) {}
  ~NotedData() override { *m_deleted = true; }
  std::atomic<bool>* m_deleted;
};

TEST(JingleThread, ClearDropsPendingAndWaitsForTheRunningMessage) {
  talk_base::Thread thread;
  ASSERT_TRUE(thread.Start());
  GatedRecorder busy;
  std::atomic<bool> dataDeleted{false};
  thread.Post(&busy, 1);
  // Stays queued even after its 50 ms, since the only dispatching thread is held in message 1.
  thread.PostDelayed(50, &busy, 2, new NotedData(&dataDeleted));  // data freed by Clear
  busy.WaitEntered();
  std::atomic<bool> cleared{false}, finishedFirst{false};
  // Clear has to block here, so it runs on a helper thread while the test thread keeps the power
  // to release the handler.
  std::thread clearing([&] {
    thread.Clear(&busy);
    finishedFirst = busy.finished.load();
    cleared = true;
  });
  // Message 2 is gone once Clear has looked; message 1 is still in its handler.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (thread.size() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(thread.size(), 0u);
  EXPECT_FALSE(cleared.load()) << "Clear returned while the handler's message ran";
  busy.Release();
  clearing.join();
  EXPECT_TRUE(finishedFirst.load()) << "Clear returned before the running message had finished";
  EXPECT_TRUE(dataDeleted.load());
  // A message due after the cleared one comes alone: the cleared one never does.
  thread.PostDelayed(60, &busy, 3);
  // The count of 2 stands for messages 1 and 3; a surviving message 2 would have been due before 3
  // and would show in the ids.
  ASSERT_TRUE(WaitCount(busy, 2));
  EXPECT_EQ(busy.snapshot(), (std::vector<uint32_t>{1, 3}));
}

TEST(JingleThread, StopDropsPendingMessagesAndLaterPosts) {
  Recorder r;
  {
    talk_base::Thread thread;
    ASSERT_TRUE(thread.Start());
    thread.PostDelayed(10000, &r, 1, new talk_base::TypedMessageData<int>(1));
    thread.Stop();
    thread.Post(&r, 2, new talk_base::TypedMessageData<int>(2));  // freed at once
    EXPECT_FALSE(thread.Start());
  }
  // Checked after the thread object is gone, when no dispatch can still be running.
  EXPECT_EQ(r.count, 0);
}

class Slot : public sigslot::has_slots<> {
 public:
  void OnValue(int v) { sum += v; }
  int sum = 0;
};

TEST(Sigslot, SlotsThatGoAwayAreDisconnected) {
  sigslot::signal1<int> signal;
  Slot a;
  {
    Slot b;
    signal.connect(&a, &Slot::OnValue);
    signal.connect(&b, &Slot::OnValue);
    signal(2);
    EXPECT_EQ(b.sum, 2);
  }
  // Only a is left: its sum goes from 2 to 5, and 4 is not added after the disconnect.
  signal(3);
  EXPECT_EQ(a.sum, 5);
  signal.disconnect(&a);
  signal(4);
  EXPECT_EQ(a.sum, 5);
  EXPECT_TRUE(signal.is_empty());
}

TEST(Sigslot, SignalThatGoesAwayLeavesSlotUsable) {
  Slot a;
  {
    // On the heap so that the signal can be destroyed while the slot lives on.
    auto* signal = new sigslot::signal1<int>;
    signal->connect(&a, &Slot::OnValue);
    delete signal;
  }
  sigslot::signal1<int> other;
  other.connect(&a, &Slot::OnValue);
  other(1);
  EXPECT_EQ(a.sum, 1);
}

}  // namespace
