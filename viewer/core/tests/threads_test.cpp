// Threads, locks and events. Also built with ThreadSanitizer (viewer_core_tsan_tests).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "viewer/core/AutoLock.h"
#include "viewer/core/FileTransferHandlerList.h"
#include "viewer/core/IOException.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/Thread.h"
#include "viewer/core/WindowsEvent.h"

namespace {

// The counter is a plain long, so nothing but the lock keeps increments from being lost. Lock and
// counter belong to the test and must outlive the thread.
class CountingThread : public Thread {
 public:
  CountingThread(LocalMutex* lock, long* counter, int rounds) : m_lock(lock), m_counter(counter), m_rounds(rounds) {}

 protected:
  void execute() override {
    for (int i = 0; i < m_rounds; ++i) {
      AutoLock outer(m_lock);
      // The inner guard is released first, and the lock has to stay held until the outer one goes
      // as well. A lock that did not let its holder in again would hang here in the first round.
      AutoLock inner(m_lock);  // re-entrant for its holder
      ++*m_counter;
    }
  }

 private:
  LocalMutex* m_lock;
  long* m_counter;
  int m_rounds;
};

// Sleeps on its event until terminate() wakes it through onTerminate().
class WaitingThread : public Thread {
 public:
  // Atomic because the thread writes it and the test reads it.
  std::atomic<int> wakeUps{0};

 protected:
  void onTerminate() override { m_wake.notify(); }
  void execute() override {
    // Waits first and checks afterwards. If terminate() comes before the wait begins, the event
    // stays set and the wait returns at once. For the loop to end, the thread must already be
    // marked as terminating when onTerminate() notifies; otherwise the body could wake, see no
    // mark and sleep again.
    do {
      m_wake.waitForEvent();
      ++wakeUps;
    } while (!isTerminating());
  }

 private:
  WindowsEvent m_wake;
};

class FailingThread : public Thread {
 protected:
  // The exception leaves the body, so the base class has to catch it: one that escapes a thread
  // ends the whole process.
  void execute() override { throw IOException(L"connection lost"); }
};

TEST(Thread, LocksLoseNoIncrementsUnderContention) {
  LocalMutex lock;
  long counter = 0;
  std::vector<CountingThread*> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(new CountingThread(&lock, &counter, 20000));
  // All four are started before the first wait, so that they compete for the lock. Each adds
  // 20000, which makes 80000 if none is lost.
  for (CountingThread* t : threads) ASSERT_TRUE(t->resume());
  for (CountingThread* t : threads) t->wait();
  for (CountingThread* t : threads) {
    EXPECT_FALSE(t->isActive());
    delete t;
  }
  EXPECT_EQ(80000, counter);
}

TEST(Thread, TerminateWakesTheBodyAndFailuresEndQuietly) {
  WaitingThread waiting;
  EXPECT_FALSE(waiting.isActive());
  ASSERT_TRUE(waiting.resume());
  // Certain to hold, because the body cannot end before terminate() is called.
  EXPECT_TRUE(waiting.isActive());
  waiting.terminate();
  waiting.wait();
  EXPECT_FALSE(waiting.isActive());
  // The mark stays after the thread has ended.
  EXPECT_TRUE(waiting.isTerminating());
  EXPECT_GE(waiting.wakeUps.load(), 1);

  FailingThread failing;
  ASSERT_TRUE(failing.resume());
  failing.wait();
  EXPECT_FALSE(failing.isActive());

  FailingThread neverStarted;
  neverStarted.wait();  // returns at once
}

TEST(WindowsEvent, AutoResetReleasesOneWaitPerNotify) {
  WindowsEvent event;
  // A timeout of 0 asks for the state without waiting.
  EXPECT_FALSE(event.waitForEvent(0));
  event.notify();
  EXPECT_TRUE(event.waitForEvent(0));
  EXPECT_FALSE(event.waitForEvent(10)) << "reset itself after one wait";

  // Ping-pong between two threads: every notify is seen once.
  WindowsEvent ping, pong;
  std::atomic<int> seen{0};
  class Ponger : public Thread {
   public:
    Ponger(WindowsEvent* in, WindowsEvent* out, std::atomic<int>* seen) : m_in(in), m_out(out), m_seen(seen) {}

   protected:
    void execute() override {
      for (int i = 0; i < 200; ++i) {
        m_in->waitForEvent();
        ++*m_seen;
        m_out->notify();
      }
    }

   private:
    WindowsEvent* m_in;
    WindowsEvent* m_out;
    std::atomic<int>* m_seen;
  } ponger(&ping, &pong, &seen);
  ASSERT_TRUE(ponger.resume());
  // Each ping is sent after the pong for the one before. Two pings in a row could fall together,
  // since the event just remembers that it is set, not how often. The limit of 5 seconds turns a
  // lost notification into a failure instead of a hang.
  for (int i = 0; i < 200; ++i) {
    ping.notify();
    ASSERT_TRUE(pong.waitForEvent(5000));
  }
  ponger.wait();
  EXPECT_EQ(200, seen.load());
}

class RecordingHandler : public FileTransferEventHandler {
 public:
  // Each callback adds its own number, 1 to 14, in the order of the codes in the test below, so
  // one comparison checks both the mapping and the order.
  std::vector<int> calls;
  void onCompressionSupportReply() override { calls.push_back(1); }
  void onFileListReply() override { calls.push_back(2); }
  void onMd5SumReply() override { calls.push_back(3); }
  void onUploadReply() override { calls.push_back(4); }
  void onUploadDataReply() override { calls.push_back(5); }
  void onUploadEndReply() override { calls.push_back(6); }
  void onDownloadReply() override { calls.push_back(7); }
  void onDownloadDataReply() override { calls.push_back(8); }
  void onDownloadEndReply() override { calls.push_back(9); }
  void onMkdirReply() override { calls.push_back(10); }
  void onRmReply() override { calls.push_back(11); }
  void onRenameReply() override { calls.push_back(12); }
  void onDirSizeReply() override { calls.push_back(13); }
  void onLastRequestFailedReply() override { calls.push_back(14); }
};

TEST(FileTransferHandlerList, DispatchesEachReplyCodeToItsOperation) {
  // The code at index i belongs to callback i + 1. The codes are not evenly spaced: 0xFC00010F is
  // the eighth and 0xFC000110 directly after it the ninth, so the callback cannot be computed from
  // the code.
  const uint32_t codes[] = {0xFC000101, 0xFC000103, 0xFC000105, 0xFC000107, 0xFC000109, 0xFC00010B, 0xFC00010D,
                            0xFC00010F, 0xFC000110, 0xFC000112, 0xFC000114, 0xFC000116, 0xFC000118, 0xFC000119};
  RecordingHandler first, second;
  FileTransferHandlerList list;
  list.addElement(&first);
  list.addElement(&second);
  for (uint32_t code : codes) list.dispatch(code);
  // Codes between and after the known ones, and 0, must reach no handler and raise nothing; the
  // comparison below would show any extra call.
  for (uint32_t code : {0xFC000100u, 0xFC000102u, 0xFC00011Au, 0u}) list.dispatch(code);
  std::vector<int> expected;
  for (int i = 1; i <= 14; ++i) expected.push_back(i);
  EXPECT_EQ(expected, first.calls);
  EXPECT_EQ(expected, second.calls);

  // Handlers added and removed from another thread under the list's lock while replies arrive.
  class Churner : public Thread {
   public:
    explicit Churner(FileTransferHandlerList* list) : m_list(list) {}

   protected:
    void execute() override {
      // The handler lives on this thread's stack, so it must be off the list before execute()
      // returns. Rounds with even i add it and those with odd i remove it; the last is i = 499,
      // which removes it.
      RecordingHandler passing;
      for (int i = 0; i < 500; ++i) {
        // Taken anew in each round, so replies can be dispatched in between, both with and without
        // the passing handler on the list.
        AutoLock guard(m_list);
        if (i % 2 == 0) {
          m_list->addElement(&passing);
        } else {
          m_list->removeElement(&passing);
        }
      }
    }

   private:
    FileTransferHandlerList* m_list;
  } churner(&list);
  ASSERT_TRUE(churner.resume());
  // Called without a guard, so dispatch() itself has to keep the list from changing while it goes
  // through the handlers.
  for (int i = 0; i < 500; ++i) list.dispatch(0xFC000103);
  churner.wait();
  // 14 calls from the table and 500 from the loop, none lost while the list was changing.
  EXPECT_EQ(14u + 500u, first.calls.size());
  AutoLock guard(&list);
  EXPECT_EQ(2u, list.size());
}

}  // namespace
