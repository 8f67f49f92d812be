// The watchdog: a copy of the program started with "-CheckStatus <pid>" that watches the main
// one and reports through the base library when its user interface hangs or when it ends
// without closing (a crash, or being killed).
//
// They meet in the watchdog block "ZT_Agent_Desk_Watchdog_<pid>": the watched process's id,
// its state and a heartbeat (GetTickCount) that its message loop renews every second.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/CSharedMemory.h"
#include "windows.h"

class ZTWatchdogBlock {
 public:
  enum State : uint32_t { kRunning = 1, kClosed = 2, kCrashed = 3 };
  static constexpr DWORD kHeartbeatMs = 1000;
  // No heartbeat for this long counts as a hang.
  static constexpr DWORD kHungMs = 30000;

  explicit ZTWatchdogBlock(DWORD pid);
  bool IsMapped() const { return m_block->GetPayload() != nullptr; }
  DWORD GetPid() const;
  State GetState() const;
  DWORD GetHeartbeat() const;

  // The watched side. Announce writes its id, state and a first heartbeat, and tells the crash
  // hook where to mark a crash: it comes before the watchdog copy is started, which looks once.
  // StartBeating then renews the heartbeat on a timer of the calling thread's message loop;
  // MarkClosed marks a clean end.
  void Announce();
  bool IsAnnounced() const { return IsMapped() && GetPid() == GetCurrentProcessId(); }
  void StartBeating();
  void MarkClosed();

 private:
  static void CALLBACK OnBeat(HWND, UINT, UINT_PTR, DWORD);
  volatile uint32_t* Word(int index) const;

  std::unique_ptr<CSharedMemory> m_block;
  UINT_PTR m_timer = 0;
};

// Starts "<program> -CheckStatus <this pid>" once block is announced; false (logged) when the
// block is not, or the copy could not be started.
bool StartWatchdogCopy(const ZTWatchdogBlock& block);
// The watchdog copy's whole run; returns the exit code.
int RunWatchdog(DWORD pid);
