#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    if (sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    ++count;
  }
  std::vector<uint32_t> snapshot() {
    std::lock_guard<std::mutex> lock(m_lock);
    return ids;
  }
  std::mutex m_lock;
  std::vector<uint32_t> ids;
  std::vector<int> values;
  int sleepMs = 0;
  std::atomic<int> count{0};
};

bool WaitCount(Recorder& r, int n) {
  for (int i = 0; i < 400 && r.count < n; ++i) std::this_thread::sleep_for(5ms);
  return r.count >= n;
}

TEST(JingleThread, DispatchesByDueTimeThenPostingOrder) {
  talk_base::Thread thread("test");
  Recorder r;
  thread.PostDelayed(60, &r, 3);
  thread.Post(&r, 1, new talk_base::TypedMessageData<int>(7));
  thread.Post(&r, 2);
  ASSERT_TRUE(thread.Start());
  ASSERT_TRUE(WaitCount(r, 3));
  EXPECT_EQ(r.snapshot(), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(r.values, std::vector<int>{7});
}

TEST(JingleThread, ClearDropsPendingAndWaitsForTheRunningMessage) {
  talk_base::Thread thread;
  ASSERT_TRUE(thread.Start());
  Recorder busy;
  busy.sleepMs = 100;
  thread.Post(&busy, 1);
  thread.PostDelayed(50, &busy, 2, new talk_base::TypedMessageData<int>(1));  // data freed by Clear
  std::this_thread::sleep_for(20ms);
  auto start = std::chrono::steady_clock::now();
  thread.Clear(&busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);  // waited for message 1 to finish
  EXPECT_EQ(busy.count, 1);
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(busy.snapshot(), std::vector<uint32_t>{1});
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
