/*
 * Ties a libevent event to an object: Dispatch gets the object back from the callback argument and
 * calls its virtual OnEvent. The object must therefore stay alive while its event is pending, and
 * be destroyed before its event base is freed.
 */
#include "linkservice/CZTEvent.h"

#include "linkservice/service_log.h"

CZTEvent::~CZTEvent() {
  if (m_event) event_free(m_event);
  m_event = nullptr;
  // Only socket events close a descriptor; a timer has -1 and neither flag.
  if ((m_flags & (EV_READ | EV_WRITE)) && m_socket > 0) {
    evutil_closesocket(m_socket);
    m_socket = -1;
  }
}

void CZTEvent::Dispatch(evutil_socket_t socket, short flags, void* self) {
  static_cast<CZTEvent*>(self)->OnEvent(socket, flags);
}

CTimerEvent::CTimerEvent(const timeval* timeout, event_base* base, Function function, void* userData) {
  m_flags = EV_TIMEOUT | EV_PERSIST;
  m_socket = -1;
  if (base) {
    m_event = event_new(base, -1, static_cast<short>(m_flags), &CZTEvent::Dispatch, this);
    if (m_event && timeout) {
      if (event_add(m_event, timeout) != 0) WriteServiceLog("event_add() failed\n");
    } else if (m_event) {
      event_free(m_event);
      m_event = nullptr;
      WriteServiceLog("Time value for time event is NULL, so there will be no timer\n");
    }
  }
  m_function = function;
  m_userData = userData;
}

void CTimerEvent::OnEvent(evutil_socket_t, short) {
  if (m_function) m_function(m_userData);
}
