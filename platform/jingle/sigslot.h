// Signals and slots of the P2P kit: an object that derives from sigslot::has_slots<> connects its
// member functions to signals; emitting a signal calls every connected slot in connection order.
// A slot object that goes away disconnects itself from every signal, and a signal that goes away
// forgets its slots, so neither side can call into a destroyed object.
//
// Threads: connect, disconnect and emit may be called from any thread. A slot runs on the thread
// that emits; emitting does not hold the signal's lock while slots run, so a slot may connect or
// disconnect. A slot that disconnects while another thread emits may still be called once.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace sigslot {

class has_slots_base;

class signal_base_interface {
 public:
  virtual void slot_disconnect(has_slots_base* slot) = 0;

 protected:
  virtual ~signal_base_interface() = default;
};

class has_slots_base {
 public:
  has_slots_base() = default;
  has_slots_base(const has_slots_base&) : has_slots_base() {}
  has_slots_base& operator=(const has_slots_base&) { return *this; }
  virtual ~has_slots_base() { disconnect_all(); }

  void signal_connect(signal_base_interface* sender) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_senders.insert(sender);
  }
  void signal_disconnect(signal_base_interface* sender) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_senders.erase(sender);
  }
  void disconnect_all() {
    std::set<signal_base_interface*> senders;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      senders.swap(m_senders);
    }
    for (signal_base_interface* s : senders) s->slot_disconnect(this);
  }

 private:
  std::mutex m_lock;
  std::set<signal_base_interface*> m_senders;
};

// The threading policy argument of the kit's has_slots<>; every object here is thread-safe.
struct multi_threaded_local {};

template <class Policy = multi_threaded_local>
class has_slots : public has_slots_base {};

template <class... Args>
class signal : public signal_base_interface {
 public:
  signal() = default;
  signal(const signal&) = delete;
  signal& operator=(const signal&) = delete;
  ~signal() { disconnect_all(); }

  template <class Dest>
  void connect(Dest* dest, void (Dest::*method)(Args...)) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_slots.push_back({dest, [dest, method](Args... args) { (dest->*method)(args...); }});
    }
    dest->signal_connect(this);
  }

  void disconnect(has_slots_base* dest) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      erase(dest);
    }
    dest->signal_disconnect(this);
  }

  void disconnect_all() {
    std::vector<Slot> slots;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      slots.swap(m_slots);
    }
    for (Slot& s : slots) s.dest->signal_disconnect(this);
  }

  bool is_empty() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_slots.empty();
  }

  void emit(Args... args) {
    std::vector<Slot> slots;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      slots = m_slots;
    }
    for (Slot& s : slots) {
      if (still_connected(s.dest)) s.call(args...);
    }
  }
  void operator()(Args... args) { emit(args...); }

  void slot_disconnect(has_slots_base* dest) override {
    std::lock_guard<std::mutex> lock(m_lock);
    erase(dest);
  }

 private:
  struct Slot {
    has_slots_base* dest;
    std::function<void(Args...)> call;
  };

  void erase(has_slots_base* dest) {
    m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(), [dest](const Slot& s) { return s.dest == dest; }),
                  m_slots.end());
  }
  bool still_connected(has_slots_base* dest) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_slots.begin(), m_slots.end(), [dest](const Slot& s) { return s.dest == dest; });
  }

  std::mutex m_lock;
  std::vector<Slot> m_slots;
};

template <class... Args>
using signal0 = signal<>;
template <class A1>
using signal1 = signal<A1>;
template <class A1, class A2>
using signal2 = signal<A1, A2>;
template <class A1, class A2, class A3>
using signal3 = signal<A1, A2, A3>;

}  // namespace sigslot
