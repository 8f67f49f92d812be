/*
 * Lets one process publish its life signs in shared memory and another judge them. The watched
 * side announces itself, starts the copy, beats from its message loop and marks a clean end; the
 * copy stays in RunWatchdog until the watched process is gone. Both sides reach the block through
 * Word(), which is null while nothing is mapped; the getters turn that into 0 or kClosed.
 */
#include "foundation/watchdog.h"

#include "foundation/CZTLog.h"
#include "foundation/CrashHook.h"
#include "foundation/file_helpers.h"
#include "foundation/vmtbase_binding.h"

namespace {

// Three 4-byte words take 12 of the 16 bytes, so the heartbeat, word 2, sits at byte 8. Both
// processes must agree on this layout.
constexpr size_t kBlockBytes = 16;
enum Word { kPidWord = 0, kStateWord = 1, kHeartbeatWord = 2 };

// A timer without a window hands its callback no object, so OnBeat finds the block to renew here.
ZTWatchdogBlock* g_beating = nullptr;

}  // namespace

ZTWatchdogBlock::ZTWatchdogBlock(DWORD pid)
    : m_block(std::make_unique<CSharedMemory>(CSharedMemory::kScopeAny,
                                              L"ZT_Agent_Desk_Watchdog_" + std::to_wstring(pid), kBlockBytes)) {}

volatile uint32_t* ZTWatchdogBlock::Word(int index) const {
  uint8_t* payload = m_block->GetPayload();
  return payload ? reinterpret_cast<volatile uint32_t*>(payload) + index : nullptr;
}

DWORD ZTWatchdogBlock::GetPid() const { return Word(kPidWord) ? *Word(kPidWord) : 0; }
ZTWatchdogBlock::State ZTWatchdogBlock::GetState() const {
  return Word(kStateWord) ? static_cast<State>(*Word(kStateWord)) : kClosed;
}
DWORD ZTWatchdogBlock::GetHeartbeat() const { return Word(kHeartbeatWord) ? *Word(kHeartbeatWord) : 0; }

void ZTWatchdogBlock::Announce() {
  if (!IsMapped()) return;
  *Word(kHeartbeatWord) = GetTickCount();
  *Word(kStateWord) = kRunning;
  // The hook is given the address of the state word itself, so the block has to stay mapped until
  // MarkClosed withdraws the marker.
  CrashHook::SetCrashMarker(Word(kStateWord), kCrashed);
  // The id last: a watchdog that finds it finds the rest in place.
  __atomic_store_n(Word(kPidWord), static_cast<uint32_t>(GetCurrentProcessId()), __ATOMIC_RELEASE);
}

void ZTWatchdogBlock::StartBeating() {
  if (!IsMapped()) return;
  if (!IsAnnounced()) Announce();
  *Word(kHeartbeatWord) = GetTickCount();
  g_beating = this;
  m_timer = SetTimer(nullptr, 0, kHeartbeatMs, OnBeat);
}

void ZTWatchdogBlock::MarkClosed() {
  // A timer without a window belongs to the thread that set it, so this must run on the thread
  // that called StartBeating.
  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
  g_beating = nullptr;
  CrashHook::SetCrashMarker(nullptr, 0);
  if (IsMapped()) *Word(kStateWord) = kClosed;
}

void CALLBACK ZTWatchdogBlock::OnBeat(HWND, UINT, UINT_PTR, DWORD) {
  if (g_beating && g_beating->IsMapped()) *g_beating->Word(kHeartbeatWord) = GetTickCount();
}

bool StartWatchdogCopy(const ZTWatchdogBlock& block) {
  if (!block.IsAnnounced()) {
    WriteLog(L"watchdog: the watchdog block is not ready; no watchdog is started");
    return false;
  }
  std::wstring commandLine = L"\"" + GetModulePath() + L"\" -CheckStatus " + std::to_wstring(GetCurrentProcessId());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, GetModuleFolder().c_str(),
                      &startup, &process)) {
    WriteLog(L"CreateProcess [" + commandLine + L"] Fail:" + std::to_wstring(GetLastError()));
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

int RunWatchdog(DWORD pid) {
  ZTWatchdogBlock block(pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process || !block.IsMapped() || block.GetPid() != pid) {
    WriteLog(L"watchdog: process " + std::to_wstring(pid) + L" is not there to watch");
    if (process) CloseHandle(process);
    return 0;
  }
  WriteLog(L"watchdog: watching process " + std::to_wstring(pid));
  bool hangReported = false;
  for (;;) {
    if (WaitForSingleObject(process, ZTWatchdogBlock::kHeartbeatMs) == WAIT_OBJECT_0) break;
    // Unsigned subtraction survives the wrap of the tick count: a heartbeat at 0xFFFFFF00 read at
    // 0x00000100 gives 512 ms.
    const DWORD silence = GetTickCount() - block.GetHeartbeat();
    // A hang is reported once; a heartbeat no older than 30000 ms arms the report again for the
    // next one.
    if (silence > ZTWatchdogBlock::kHungMs && !hangReported) {
      hangReported = true;
      WriteLog(L"watchdog: process " + std::to_wstring(pid) + L" does not answer");
      ReportVMTStatus(L"AgentdeskHung", L"pid " + std::to_wstring(pid));
    } else if (silence <= ZTWatchdogBlock::kHungMs) {
      hangReported = false;
    }
  }
  CloseHandle(process);
  const ZTWatchdogBlock::State state = block.GetState();
  // Still kRunning here means that the process ended before either MarkClosed or a crash mark
  // changed the state, as when it is killed.
  if (state != ZTWatchdogBlock::kClosed) {
    const std::wstring how = state == ZTWatchdogBlock::kCrashed ? L" crashed" : L" ended without closing";
    WriteLog(L"watchdog: process " + std::to_wstring(pid) + how);
    ReportVMTStatus(L"AgentdeskCrashed", L"pid " + std::to_wstring(pid) + how);
  }
  return 0;
}
