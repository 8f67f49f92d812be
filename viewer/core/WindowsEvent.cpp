/*
 * Owns an event handle for the object's lifetime. The event starts unsignalled; a notify with
 * nobody waiting is kept for the next wait, and several such notifies count as one.
 */
#include "viewer/core/WindowsEvent.h"

#include "viewer/core/Exception.h"

WindowsEvent::WindowsEvent() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (!m_event) {
    StringStorage message;
    message.format(L"Cannot create windows event with error = %d", static_cast<int>(GetLastError()));
    throw Exception(message.getString());
  }
}

WindowsEvent::~WindowsEvent() { CloseHandle(m_event); }

void WindowsEvent::notify() { SetEvent(m_event); }

bool WindowsEvent::waitForEvent(DWORD milliseconds) {
  return WaitForSingleObject(m_event, milliseconds) == WAIT_OBJECT_0;
}
