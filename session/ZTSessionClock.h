// The hub's and the units' clock: the tick count for the stream time-wait and the remote-view
// pause, and the timers of their hidden windows. The system clock uses GetTickCount and window
// timers; tests give a virtual clock so that the 120 s time-wait or the 5 s exit limit pass at once.
//
// Threads: Now may be called on any thread (the stream routing runs on the tunnel's thread); the
// timer operations on the thread that owns the window.
#pragma once

#include "windows.h"

class ZTSessionClock {
 public:
  virtual ~ZTSessionClock() = default;
  virtual DWORD Now() = 0;
  // Starts (or restarts) the window's timer `id`; WM_TIMER with that id arrives on its thread.
  // Returns the timer id, 0 on failure.
  virtual UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT periodMs) = 0;
  virtual void StopTimer(HWND window, UINT_PTR id) = 0;

  // GetTickCount and SetTimer/KillTimer.
  static ZTSessionClock& System();
};
