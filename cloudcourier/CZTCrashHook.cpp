/*
 * Ties the process-wide crash hook to the life of one object and reads the id for the report at
 * installation, not during a crash.
 */
#include "cloudcourier/CZTCrashHook.h"

#include "cloudcourier/CourierLog.h"
#include "foundation/CrashHook.h"
#include "windows.h"

std::wstring CZTCrashHook::UniqueId(const std::wstring& agentdeskFolder) {
  wchar_t id[256] = {0};
  std::wstring ini = agentdeskFolder + L"\\config.ini";
  GetPrivateProfileStringW(L"Main", L"uniqueid", L"", id, 256, ini.c_str());
  return id[0] ? std::wstring(id) : std::wstring(CrashHook::kNoUniqueId);
}

CZTCrashHook::CZTCrashHook() {
  const std::wstring own = CourierProgramFolder();
  const std::wstring parent = CourierAgentdeskFolder();
  // Without both folders no hook is set, and the destructor then removes none.
  if (own.empty() || parent.empty()) return;
  m_installed = CrashHook::Install(own + L"\\", parent + L"\\agentdesk.exe", {L"-Drustan", UniqueId(parent)});
}

CZTCrashHook::~CZTCrashHook() {
  if (m_installed) CrashHook::Remove();
}
