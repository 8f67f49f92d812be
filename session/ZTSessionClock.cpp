/*
 * Backs the clock interface with the Windows tick count and window timers, through one shared
 * instance built at the first call of System.
 */
#include "session/ZTSessionClock.h"

namespace {

class SystemClock : public ZTSessionClock {
 public:
  DWORD Now() override { return GetTickCount(); }
  UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT periodMs) override {
    return SetTimer(window, id, periodMs, nullptr);
  }
  void StopTimer(HWND window, UINT_PTR id) override { KillTimer(window, id); }
};

}  // namespace

ZTSessionClock& ZTSessionClock::System() {
  static SystemClock clock;
  return clock;
}
