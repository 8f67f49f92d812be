// Checks, in debug builds, that an object's operations run on the thread that owns it: the
// thread that made the checker, or the first to call after DetachFromThread. Beside the comment
// that names the thread of an operation:
//
//   void CZTUdpContainer::OnTimer() {
//     DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
//
// Release builds keep no thread and check nothing.
#pragma once

#include <cassert>
#include <mutex>
#include <thread>

#ifdef NDEBUG

class ThreadChecker {
 public:
  bool CalledOnValidThread() const { return true; }
  void DetachFromThread() {}
};

// Names the checker all the same, so a checker is never an unused member.
#define DCHECK_CALLED_ON_VALID_THREAD(checker) ((void)(checker))

#else

class ThreadChecker {
 public:
  ThreadChecker() : m_owner(std::this_thread::get_id()) {}

  // True on the owner's thread; a detached checker takes the calling thread as its owner.
  bool CalledOnValidThread() const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_owner == std::thread::id()) m_owner = std::this_thread::get_id();
    return m_owner == std::this_thread::get_id();
  }
  // For an object made on one thread and handed to the thread that will own it.
  void DetachFromThread() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_owner = std::thread::id();
  }

 private:
  mutable std::mutex m_lock;
  mutable std::thread::id m_owner;
};

#define DCHECK_CALLED_ON_VALID_THREAD(checker) \
  assert((checker).CalledOnValidThread() && "called off the owner's thread")

#endif
