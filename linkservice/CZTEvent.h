// One libevent event owned by an object; libevent's callback calls OnEvent on it.
#pragma once

#include <event2/event.h>

#include <cstdint>

class CZTEvent {
 public:
  CZTEvent() = default;
  virtual ~CZTEvent();
  CZTEvent(const CZTEvent&) = delete;
  CZTEvent& operator=(const CZTEvent&) = delete;

  virtual void OnEvent(evutil_socket_t socket, short flags) = 0;

 protected:
  static void Dispatch(evutil_socket_t socket, short flags, void* self);

  event* m_event = nullptr;
  evutil_socket_t m_socket = -1;
  uint16_t m_flags = 0;
};

// A persistent timer that calls a function with its user data.
class CTimerEvent : public CZTEvent {
 public:
  using Function = void (*)(void* userData);

  // A null timeout makes no timer (logged); a null base makes no event.
  CTimerEvent(const timeval* timeout, event_base* base, Function function, void* userData);
  void OnEvent(evutil_socket_t socket, short flags) override;

 private:
  Function m_function = nullptr;
  void* m_userData = nullptr;
};
