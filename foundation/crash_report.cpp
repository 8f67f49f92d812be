/*
 * Looks up the report function in the vendor library and passes it the program folder, the unique
 * id and the full paths of the two files the crash hook names.
 */
#include "foundation/crash_report.h"

#include "foundation/CZTLog.h"
#include "foundation/CrashHook.h"
#include "foundation/ZTVendorLibrary.h"
#include "foundation/file_helpers.h"
#include "vendor/Drustan/Drustan_api.h"

int RunCrashReport(const std::wstring& uniqueId) {
  ZTVendorLibrary library(L"Drustan.dll");
  auto report = library.Find<DrustanReportFn>("DrustanReport");
  if (!report) {
    WriteLog(L"crash report: Drustan.dll or its DrustanReport is missing");
    return 1;
  }
  const std::wstring folder = GetModuleFolder();
  const int result = report(folder.c_str(), uniqueId.c_str(), (folder + CrashHook::kErrorLogName).c_str(),
                            (folder + CrashHook::kDumpName).c_str());
  WriteLog(L"crash report for " + uniqueId + (result == 0 ? L" kept" : L" failed"));
  // Any non-zero library result becomes exit code 1, the same as a missing library.
  return result == 0 ? 0 : 1;
}
