// The web API server's clock, process-wide: the server time the hub fetched at sign-in (a date
// value, days since 1899-12-30) with the tick count at which it arrived. Chat lines and the
// session's start are stamped with it so that every agent's records agree with the server's.
//
// Threads: any (the values are kept under a lock).
#pragma once

#include "windows.h"

class ZTServerClock {
 public:
  static void Set(double serverTime, DWORD tick);
  static void Clear();
  // A server time is known (a value above 1.0).
  static bool IsKnown();
  // The server time plus the ticks since it arrived; the local time when none is known.
  static double Now(DWORD tickNow);
};

// The local time now as a date value.
double LocalDateValueNow();
