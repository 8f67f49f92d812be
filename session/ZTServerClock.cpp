/*
 * Keeps the server's time as a day count together with the tick it belongs to, and moves it
 * forward by the ticks passed since. One mutex guards the pair, so a reader cannot mix an old time
 * with a new tick.
 */
#include "session/ZTServerClock.h"

#include <ctime>
#include <mutex>

namespace {

std::mutex g_lock;
double g_serverTime = 0;
DWORD g_tick = 0;

}  // namespace

void ZTServerClock::Set(double serverTime, DWORD tick) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_serverTime = serverTime;
  g_tick = tick;
}

void ZTServerClock::Clear() { Set(0, 0); }

bool ZTServerClock::IsKnown() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_serverTime > 1.0;
}

double ZTServerClock::Now(DWORD tickNow) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Values up to 1.0, Clear's 0 included, count as unknown.
  if (g_serverTime <= 1.0) return LocalDateValueNow();
  // Unsigned difference: a tick count that wrapped still gives the time passed.
  const DWORD passed = tickNow - g_tick;
  // A day has 86400000 ms: 43200000 ticks passed add 0.5.
  return g_serverTime + static_cast<double>(passed) / 86400000.0;
}

double LocalDateValueNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  // Day 25569 is 1970-01-01, so local noon on the next day gives 25570.5.
  return 25569.0 + seconds / 86400.0;
}
