/*
 * Holds messages sorted by due time and hands them to one dispatch thread, which alternates
 * between Get and Dispatch. Any thread may post; m_lock guards the shared state, and m_changed
 * signals a new earliest message, a finished dispatch and quitting. The queue owns the data of a
 * message from the post until it is dispatched, cleared or dropped.
 */
#include "platform/jingle/MessageQueue.h"

#include <pthread.h>

#include <chrono>
#include <vector>

namespace talk_base {

MessageQueue::~MessageQueue() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto& entry : m_messages) delete entry.second.pdata;
  m_messages.clear();
}

// The steady clock keeps due times unaffected by changes of the system time.
uint64_t MessageQueue::NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Takes over the data in either case: once quitting, the message is dropped and its data deleted,
// after the lock is released. Messages with equal due times keep the order of posting.
void MessageQueue::Insert(uint64_t dueMs, const Message& msg) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_quitting) {
      // Only a message that comes before every other one changes how long the dispatch thread
      // sleeps; for any other it wakes in time anyway. Most posts are timers of streams that
      // are later than the one waiting already.
      const auto at = m_messages.emplace(dueMs, msg);
      if (at == m_messages.begin()) m_changed.notify_all();
      return;
    }
  }
  delete msg.pdata;
}

void MessageQueue::Post(MessageHandler* handler, uint32_t id, MessageData* data) {
  Insert(NowMs(), Message{handler, id, data});
}

void MessageQueue::PostDelayed(int delayMs, MessageHandler* handler, uint32_t id, MessageData* data) {
  Insert(NowMs() + static_cast<uint64_t>(delayMs > 0 ? delayMs : 0), Message{handler, id, data});
}

void MessageQueue::Clear(MessageHandler* handler, uint32_t id) {
  std::vector<MessageData*> dropped;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    for (auto it = m_messages.begin(); it != m_messages.end();) {
      if (it->second.phandler == handler && (id == MQID_ANY || it->second.message_id == id)) {
        dropped.push_back(it->second.pdata);
        it = m_messages.erase(it);
      } else {
        ++it;
      }
    }
    // Waits out a message of this handler that is being dispatched, whatever its id, so the caller
    // may destroy the handler afterwards. The dispatch thread must not wait, as it would wait for
    // itself.
    if (!IsDispatchThread()) m_changed.wait(lock, [&] { return m_dispatching != handler; });
  }
  for (MessageData* d : dropped) delete d;
}

// A negative waitMs waits without limit; 0 takes a due message or returns at once. Coming back
// here also marks the previous dispatch as finished.
bool MessageQueue::Get(Message* msg, int waitMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  m_dispatching = nullptr;
  m_changed.notify_all();
  const uint64_t deadline = waitMs < 0 ? UINT64_MAX : NowMs() + static_cast<uint64_t>(waitMs);
  for (;;) {
    // Checked first, so messages still queued are not delivered after Quit.
    if (m_quitting) return false;
    const uint64_t now = NowMs();
    if (!m_messages.empty() && m_messages.begin()->first <= now) {
      *msg = m_messages.begin()->second;
      m_messages.erase(m_messages.begin());
      // Set under the same lock as the removal, so Clear finds the message either queued or in
      // dispatch.
      m_dispatching = msg->phandler;
      return true;
    }
    uint64_t wakeAt = deadline;
    if (!m_messages.empty() && m_messages.begin()->first < wakeAt) wakeAt = m_messages.begin()->first;
    if (now >= deadline) return false;
    if (wakeAt == UINT64_MAX) {
      m_changed.wait(lock);
    } else {
      m_changed.wait_for(lock, std::chrono::milliseconds(wakeAt - now));
    }
  }
}

void MessageQueue::Dispatch(Message* msg) {
  // Runs without the lock, so a handler may post or clear. It keeps the data by setting pdata to
  // null.
  if (msg->phandler) msg->phandler->OnMessage(msg);
  delete msg->pdata;
  msg->pdata = nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  m_dispatching = nullptr;
  m_changed.notify_all();
}

void MessageQueue::Quit() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_quitting = true;
  m_changed.notify_all();
}

bool MessageQueue::IsQuitting() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_quitting;
}

size_t MessageQueue::size() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_messages.size();
}

void MessageQueue::SetDispatchThreadCurrent(bool current) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_dispatchThread = current ? static_cast<unsigned long>(pthread_self()) : 0;
}

// Takes no lock itself: Clear calls it while holding m_lock, which cannot be locked twice.
bool MessageQueue::IsDispatchThread() const {
  return m_dispatchThread != 0 && m_dispatchThread == static_cast<unsigned long>(pthread_self());
}

}  // namespace talk_base
