/*
 * Looks up the updater's exports by name and turns their answers into the program's own results.
 * The manual check runs the question and, on an offer, the start of the update on one detached
 * thread, and reports its outcome in the log.
 */
#include "foundation/updater.h"

#include <atomic>
#include <thread>

#include "foundation/CZTLog.h"
#include "foundation/ZTVendorLibrary.h"
#include "foundation/file_helpers.h"
#include "vendor/Velmora/Velmora_api.h"

namespace {

constexpr int kVersionChars = 64;

ZTVendorLibrary& Library() {
  static ZTVendorLibrary library(L"Velmora.dll");
  return library;
}

std::atomic<bool> g_checkRunning{false};

}  // namespace

ZTUpdateAnswer AskForUpdate(const std::wstring& currentVersion, std::wstring& offeredVersion) {
  auto check = Library().Find<VelmoraCheckUpdateFn>("VelmoraCheckUpdate");
  if (!check) return ZTUpdateAnswer::kUnavailable;
  wchar_t offered[kVersionChars] = {0};
  const int answer = check(GetModuleFolder().c_str(), currentVersion.c_str(), offered, kVersionChars);
  // The caller's offeredVersion is written only when an update is on offer; on the other returns
  // it keeps its old content.
  if (answer == VELMORA_NO_UPDATE) return ZTUpdateAnswer::kNoUpdate;
  if (answer != VELMORA_UPDATE_AVAILABLE) {
    WriteLog(L"update check failed: " + std::to_wstring(answer));
    return ZTUpdateAnswer::kUnavailable;
  }
  offeredVersion = offered;
  return ZTUpdateAnswer::kUpdate;
}

bool StartUpdate(HWND parent) {
  auto start = Library().Find<VelmoraStartUpdateFn>("VelmoraStartUpdate");
  return start && start(GetModuleFolder().c_str(), parent) == 0;
}

bool StartUpdateCheckThread(HWND window) {
  // The exchange tests and sets the flag in one step, so two calls at once cannot both start a
  // thread.
  if (g_checkRunning.exchange(true)) return false;
  std::thread([window] {
    std::wstring offered;
    const ZTUpdateAnswer answer = AskForUpdate(GetAppVersion(), offered);
    if (answer == ZTUpdateAnswer::kUpdate) {
      WriteLog(L"manual update check: version " + offered + (StartUpdate(window) ? L" is being installed" : L" could not be started"));
    } else {
      WriteLog(answer == ZTUpdateAnswer::kNoUpdate ? L"manual update check: no update" : L"manual update check: updater unavailable");
    }
    // Cleared last, so a new check cannot begin while StartUpdate is still running.
    g_checkRunning = false;
  }).detach();
  return true;
}
