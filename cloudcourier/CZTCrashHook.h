// cloudcourier's crash hook, alive for the run of the entry function: on a crash
// "ERRORLOG.TXT" and "CRASH.DMP" go into cloudcourier's own folder and agentdesk (the folder
// above) is started as "agentdesk.exe -Drustan <unique id>" to report it.
#pragma once

#include <string>

class CZTCrashHook {
 public:
  CZTCrashHook();
  ~CZTCrashHook();
  CZTCrashHook(const CZTCrashHook&) = delete;
  CZTCrashHook& operator=(const CZTCrashHook&) = delete;

  bool Installed() const { return m_installed; }
  // The unique id of "<agentdesk folder>\config.ini" [Main] uniqueid, or "000000000".
  static std::wstring UniqueId(const std::wstring& agentdeskFolder);

 private:
  bool m_installed = false;
};
