// The process of agentdesk: the process-wide singletons, then start-up in its order (version and
// command line logged, the watchdog and crash-report copies, the start parameters, the single
// instance, the updater, the watchdog copy, the crash hook, the window-extension library), then
// the application the program's entry hands in, and the end in its order.
#include "foundation/process_entry.h"

#include <cstdio>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/CZTConfig.h"
#include "foundation/CZTExtension.h"
#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/CZTOEM.h"
#include "foundation/CZTQuorrel.h"
#include "foundation/CZTSkin.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/CrashHook.h"
#include "foundation/crash_report.h"
#include "foundation/file_helpers.h"
#include "foundation/single_instance.h"
#include "foundation/string_helpers.h"
#include "foundation/updater.h"
#include "foundation/watchdog.h"
#include "windows.h"

namespace {

// A normal run ends with 1, as does a start that the extension library refuses.
constexpr int kExitAfterRun = 1;

// Whole items of the command line, without the program item.
std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> items;
  for (int i = 1; argv && i < count; ++i) items.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  return items;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (towlower(a[i]) != towlower(b[i])) return false;
  }
  return i == a.size() && b[i] == 0;
}

// The value after a switch ("-CheckStatus 1200"), or none.
const std::wstring* SwitchValue(const std::vector<std::wstring>& items, const wchar_t* name) {
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (EqualsNoCase(items[i], name)) return &items[i + 1];
  }
  return nullptr;
}

std::wstring UniqueIdForReports() {
  const std::wstring id = CZTConfig::GetInstance().GetUniqueId();
  return id.empty() ? CrashHook::kNoUniqueId : id;
}

int RunAgentdesk(const std::vector<std::wstring>& items, const ZTApplicationRun& runApplication) {
  CZTStartupParam::GetInstance().ParseCommandLine(GetCommandLineW());
  if (!CreateSingleInstanceMutex()) {
    WriteLog(L"agentdesk runs already; handing the command line over");
    ForwardToRunningInstance(GetCommandLineW(), !items.empty());
    return 0;
  }

  std::wstring offered;
  if (AskForUpdate(GetAppVersion(), offered) == ZTUpdateAnswer::kUpdate) {
    WriteLog(L"update to " + offered + L" is on offer");
    if (StartUpdate(nullptr)) {
      WriteLog(L"the updater takes over; exiting");
      return 0;
    }
    WriteLog(L"the update could not be started; going on");
  }

  ZTWatchdogBlock watchdog(GetCurrentProcessId());
  watchdog.Announce();
  StartWatchdogCopy(watchdog);
  const std::wstring uniqueId = UniqueIdForReports();
  if (!CrashHook::Install(GetModuleFolder(), GetModulePath(), {L"-Drustan", uniqueId})) {
    WriteLog(L"the crash hook could not be installed");
  }

  if (!CZTExtension::GetInstance().Load()) {
    WriteLog(CZTExtension::kLoadFailedText);
    std::fprintf(stderr, "agentdesk: %s\n", WideToUtf8(CZTExtension::kLoadFailedText).c_str());
    watchdog.MarkClosed();
    CrashHook::Remove();
    return kExitAfterRun;
  }

  watchdog.StartBeating();
  runApplication(IdleExitMs(items));
  WriteLog(L"agentdesk ends");
  watchdog.MarkClosed();
  CrashHook::Remove();
  CloseHandle(SingleInstanceMutex);
  SingleInstanceMutex = nullptr;
  return kExitAfterRun;
}

}  // namespace

// "-ExitWhenIdle=<seconds>" (demonstrations): close after that long without a hand-over.
DWORD IdleExitMs(const std::vector<std::wstring>& items) {
  const std::wstring prefix = L"-ExitWhenIdle=";
  for (const std::wstring& item : items) {
    if (item.compare(0, prefix.size(), prefix) == 0) {
      const int seconds = WStrToInt(item.substr(prefix.size()));
      if (seconds > 0 && seconds <= 86400) return static_cast<DWORD>(seconds) * 1000;
    }
  }
  return 0;
}

int RunAgentdeskProcess(const ZTApplicationRun& runApplication) {
  // The process-wide singletons, before anything uses them.
  CZTConfig::GetInstance();
  CZTLog& log = CZTLog::GetInstance();
  CZTSkin::GetInstance();
  CZTLanguage::GetInstance();
  CZTOEM::GetInstance();
  CBlowFishWrapper::GetInstance();
  CZTExtension::GetInstance();
  CZTQuorrel::GetInstance();
  CZTStartupParam::GetInstance();

  log.Start();
  WriteLog(L"agentdesk " + GetAppVersion() + L" pid " + std::to_wstring(GetCurrentProcessId()) + L" command line: " +
           CZTStartupParam::MaskStartLink(GetCommandLineW()));

  const std::vector<std::wstring> items = Arguments();
  if (const std::wstring* id = SwitchValue(items, L"-Drustan")) return RunCrashReport(*id);
  if (const std::wstring* pid = SwitchValue(items, L"-CheckStatus")) {
    return RunWatchdog(static_cast<DWORD>(WStrToInt(*pid)));
  }
  for (const std::wstring& item : items) {
    if (EqualsNoCase(item, L"-AddTrustURL") || EqualsNoCase(item, L"-DelTrustURL")) {
      WriteLog(L"switch " + item + L" is not handled by this version");
    }
  }
  return RunAgentdesk(items, runApplication);
}
