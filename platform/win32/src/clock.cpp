// The clock of ticks, local time and timers: the machine's by default, a virtual one for tests.
#include "clock_internal.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/win32/standin/testclock.h"
#include "window_internal.h"

namespace win32::clock {
namespace {

struct VirtualState {
  std::mutex lock;
  bool on = false;
  int64_t nowMs = 0;          // virtual ticks
  int64_t localBaseMs = 0;    // ticks at which localBase holds
  SYSTEMTIME localBase{};
};

VirtualState& State() {
  static VirtualState* state = new VirtualState;  // used by threads that end during exit
  return *state;
}

std::atomic<bool> g_virtual{false};

int64_t RealMonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool Virtual() { return g_virtual.load(std::memory_order_acquire); }

int64_t TickMs() {
  if (!Virtual()) return RealMonotonicMs();
  VirtualState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.nowMs;
}

window::Clock::time_point TimerNow() {
  if (!Virtual()) return window::Clock::now();
  return window::Clock::time_point(std::chrono::milliseconds(TickMs()));
}

bool VirtualLocalTime(LPSYSTEMTIME time) {
  if (!Virtual()) return false;
  VirtualState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  FILETIME base;
  if (!SystemTimeToFileTime(&s.localBase, &base)) return false;
  ULONGLONG value = (static_cast<ULONGLONG>(base.dwHighDateTime) << 32) | base.dwLowDateTime;
  value += static_cast<ULONGLONG>(s.nowMs - s.localBaseMs) * 10000ull;
  FILETIME moved{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  return FileTimeToSystemTime(&moved, time) != FALSE;
}

}  // namespace win32::clock

namespace win32::testclock {

void UseVirtualClock(DWORD startTick, const SYSTEMTIME* localTime) {
  auto& s = clock::State();
  SYSTEMTIME base{};
  if (localTime) {
    base = *localTime;
  } else {
    GetLocalTime(&base);
  }
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.nowMs = startTick;
    s.localBaseMs = startTick;
    s.localBase = base;
    s.on = true;
  }
  clock::g_virtual.store(true, std::memory_order_release);
  window::RebaseTimersOfAllQueues();
}

void UseRealClock() {
  clock::g_virtual.store(false, std::memory_order_release);
  window::RebaseTimersOfAllQueues();
}

bool IsVirtual() { return clock::Virtual(); }

int Pump() {
  int count = 0;
  MSG msg;
  // A handler may post again; a bound keeps a message that reposts itself from spinning forever.
  for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // left for the loop that waits for it
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

int Advance(DWORD ms) {
  if (!clock::Virtual()) return Pump();
  auto& s = clock::State();
  int64_t target;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    target = s.nowMs + ms;
  }
  int count = Pump();
  for (;;) {
    auto next = window::NextTimerDueOfCurrentThread();
    int64_t step = target;
    if (next) {
      int64_t due = std::chrono::duration_cast<std::chrono::milliseconds>(next->time_since_epoch()).count();
      if (due < step) step = due;
    }
    bool moved;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      moved = step > s.nowMs;
      if (moved) s.nowMs = step;
    }
    window::WakeAllQueues();
    const int pumped = Pump();
    count += pumped;
    if (step >= target) break;
    // A timer already due that the pump did not take (a quit message waits before it) would be
    // due again at once: time goes on to the target instead of standing still.
    if (!moved && pumped == 0) {
      {
        std::lock_guard<std::mutex> guard(s.lock);
        if (target > s.nowMs) s.nowMs = target;
      }
      window::WakeAllQueues();
      count += Pump();
      break;
    }
  }
  return count;
}

}  // namespace win32::testclock
