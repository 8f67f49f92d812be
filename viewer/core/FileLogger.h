// The viewer's logger: lines go to the log file with the calling process, thread and time.
// Logging never disturbs its caller: every failure on the way is dropped.
#pragma once

#include "viewer/core/FileAccount.h"
#include "viewer/core/Logger.h"

class FileLogger : public Logger {
 public:
  FileLogger(const wchar_t* folder, int level);
  ~FileLogger() override;

  void print(int level, const wchar_t* text) override;
  bool acceptsLevel(int level) const override { return m_account.acceptsLevel(level); }
  void updateSettings(const wchar_t* folder, int level) { m_account.updateSettings(folder, level); }

 private:
  FileAccount m_account;
};
