// The lock under which the XMPP library is used from two threads: the message loop, which takes
// it for every short read, and the senders. A plain mutex lets the loop take it again at once
// after each read, so a sender could wait for seconds; here the loop lets waiting senders in
// between two reads. Recursive: a notice may send from inside a read.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class ZTLibraryLock {
 public:
  void lock() {
    ++m_waiting;
    m_mutex.lock();
    --m_waiting;
  }
  void unlock() { m_mutex.unlock(); }
  // The loop calls it between two reads, without holding the lock.
  void LetWaitersIn() {
    while (m_waiting.load() > 0) std::this_thread::yield();
  }

 private:
  std::recursive_mutex m_mutex;
  std::atomic<int> m_waiting{0};
};
