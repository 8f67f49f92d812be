// The crash hook: on a fatal signal (segmentation fault, bus error, illegal instruction,
// arithmetic fault, abort, bad system call, trap) the first crashing thread writes
// "ERRORLOG.TXT" (signal, faulting address, registers, code bytes, backtrace, state trail) and
// "CRASH.DMP" (the same in binary form with the stack and the memory map, see the README)
// into the given folder, starts the crash reporter and lets the signal end the process.
//
// Everything the handler needs is prepared when the hook is installed: the handler itself uses
// only system calls, on an alternate stack of the installing thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CrashHook {
 public:
  static constexpr const wchar_t* kErrorLogName = L"ERRORLOG.TXT";
  static constexpr const wchar_t* kDumpName = L"CRASH.DMP";
  // The unique id the reporter gets when the settings have none.
  static constexpr const wchar_t* kNoUniqueId = L"000000000";

  // folder is a Windows path with a trailing backslash; reporter and its arguments are started
  // after a crash (program as a Windows path). False when something could not be prepared.
  static bool Install(const std::wstring& folder, const std::wstring& reporter,
                      const std::vector<std::wstring>& reporterArguments);
  // Puts the signal handling back as it was.
  static void Remove();
  static bool IsInstalled();

  // A word of shared memory that the handler sets to value, so that a watchdog learns of the
  // crash; null for none.
  static void SetCrashMarker(volatile uint32_t* word, uint32_t value);
};
