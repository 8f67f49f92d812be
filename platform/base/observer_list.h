// The callbacks registered with a component, told of a change one after another. Adding and
// removing may happen on any thread and during a notification: each notification goes to the
// callbacks registered when it began, called outside the list's lock, so a callback may remove
// itself (or add another) without a deadlock.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

template <class Callback>
class ObserverList {
 public:
  // A null callback, or one already registered, is ignored.
  void Add(Callback* callback) {
    if (!callback) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
      m_callbacks.push_back(callback);
    }
  }
  // Removing a callback that was never added does nothing.
  void Remove(Callback* callback) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
  }

  // The callbacks in the order they were added.
  std::vector<Callback*> Snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callbacks;
  }

  // Calls notify(callback) for each callback of the snapshot.
  template <class Call>
  void Notify(Call notify) const {
    for (Callback* callback : Snapshot()) notify(callback);
  }

 private:
  mutable std::mutex m_lock;
  std::vector<Callback*> m_callbacks;
};
