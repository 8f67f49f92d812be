/*
 * Passes jobs from one thread to another: the critical section guards the deque, and an event
 * wakes a taker that found it empty. The event is only a hint, so Take looks at the deque again
 * after waiting.
 */
#include "cloudcourier/CourierQueue.h"

namespace {

struct Locked {
  explicit Locked(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~Locked() { LeaveCriticalSection(&m_lock); }
  CRITICAL_SECTION& m_lock;
};

}  // namespace

CourierQueue::CourierQueue() {
  InitializeCriticalSection(&m_lock);
  m_appended = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CourierQueue::~CourierQueue() {
  if (m_appended) CloseHandle(m_appended);
  DeleteCriticalSection(&m_lock);
}

void CourierQueue::Append(const CourierJob& job) {
  {
    Locked guard(m_lock);
    m_jobs.push_back(job);
  }
  SetEvent(m_appended);
}

bool CourierQueue::Cancel(int32_t replyWindow, int32_t transferId) {
  Locked guard(m_lock);
  for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
    if (static_cast<int32_t>(it->request.replyWindow) == replyWindow && it->request.transferId == transferId) {
      m_jobs.erase(it);
      return true;
    }
  }
  return false;
}

bool CourierQueue::Take(CourierJob& job, DWORD waitMs) {
  for (int round = 0; round < 2; ++round) {
    {
      Locked guard(m_lock);
      if (!m_jobs.empty()) {
        job = m_jobs.front();
        m_jobs.pop_front();
        return true;
      }
    }
    // Waits with the lock released, or Append could not get in. The event may still be set from a
    // job taken without waiting, so false can come before waitMs is over.
    if (round == 0) WaitForSingleObject(m_appended, waitMs);
  }
  return false;
}

size_t CourierQueue::Size() {
  Locked guard(m_lock);
  return m_jobs.size();
}
