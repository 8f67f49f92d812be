// An unnamed auto-reset event: notify() releases one waiter, then the event resets itself.
#pragma once

#include "windows.h"

class WindowsEvent {
 public:
  // Throws Exception "Cannot create windows event with error = N".
  WindowsEvent();
  virtual ~WindowsEvent();
  WindowsEvent(const WindowsEvent&) = delete;
  WindowsEvent& operator=(const WindowsEvent&) = delete;

  void notify();
  // True when the event was signalled, false when the time ran out.
  bool waitForEvent(DWORD milliseconds = INFINITE);

 private:
  HANDLE m_event;
};
