/*
 * Adds the calling process, thread and current time to each line and passes it to the FileAccount.
 */
#include "viewer/core/FileLogger.h"

#include "windows.h"

FileLogger::FileLogger(const wchar_t* folder, int level) : m_account(folder, level) {}

FileLogger::~FileLogger() = default;

void FileLogger::print(int level, const wchar_t* text) {
  // FileAccount::print catches only Exception; this also stops others, such as a failed
  // allocation.
  try {
    m_account.print(GetCurrentProcessId(), GetCurrentThreadId(), DateTime::now(), level, text);
  } catch (...) {
  }
}
