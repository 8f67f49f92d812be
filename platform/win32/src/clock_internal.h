// The clock behind ticks, local time and timers (the virtual one of win32/testclock.h, or the
// machine's).
#pragma once

#include <cstdint>

#include "window_internal.h"

namespace win32::clock {

bool Virtual();
int64_t TickMs();
// The time base of timers' due times.
window::Clock::time_point TimerNow();
// Fills time from the virtual clock; false when the machine's clock is in use.
bool VirtualLocalTime(LPSYSTEMTIME time);

}  // namespace win32::clock
