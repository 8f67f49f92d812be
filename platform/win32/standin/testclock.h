// A virtual clock for tests, not part of the Win32 API. While it is on, GetTickCount,
// GetTickCount64, GetLocalTime and every window and thread timer run on virtual time that only
// Advance moves, so that a 45 s timer is tested in microseconds and never races the machine.
// Waits on kernel objects and sent messages keep real time.
#pragma once

#include "win32/types.h"

namespace win32::testclock {

// Switches the virtual clock on (at tick `startTick`, local time `localTime`, or the real local
// time when null) or off. Timers set before the switch keep their real due times converted to
// the new clock's scale, so switch it on before the windows of a test exist.
void UseVirtualClock(DWORD startTick = 1000000, const SYSTEMTIME* localTime = nullptr);
void UseRealClock();
bool IsVirtual();

// Moves virtual time forward by ms on the calling thread's behalf: every timer of that thread
// that falls due on the way fires in the order of its due time (a periodic timer once per period),
// and the thread's posted messages are dispatched after each step. Returns the number of
// messages dispatched.
int Advance(DWORD ms);
// Dispatches the calling thread's waiting messages (posted and due timers) without moving time.
int Pump();

}  // namespace win32::testclock
