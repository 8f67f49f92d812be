/*
 * Formats an entry into a fixed buffer, derives the day's file from the local time and appends the
 * entry in one write. A single reading of the clock gives both the file's date and the entry's
 * prefix, so the two agree at midnight too. No handle stays open between entries, and
 * WriteServiceLog drops a failed write without telling its caller.
 */
#include "linkservice/service_log.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/string_helpers.h"
#include "linkservice/program_folder.h"

namespace {

// The closing zero counts, so a longer entry is cut to 1023 bytes.
constexpr size_t kEntryBytes = 1024;
constexpr size_t kMaskShownChars = 4;

}  // namespace

std::string ServiceLogPath(const SYSTEMTIME& localTime) {
  char name[64];
  std::snprintf(name, sizeof name, "LOG\\%04d-%02d-%02d Linkservice.log", localTime.wYear, localTime.wMonth,
                localTime.wDay);
  return GetProgramFolder() + name;
}

bool AppendLogEntry(const std::string& windowsPath, const std::string& text, const SYSTEMTIME& localTime,
                    bool makeFolder) {
  const std::wstring path = AnsiToWide(windowsPath);
  if (makeFolder) {
    const size_t slash = path.rfind(L'\\');
    // The result is ignored because the call also fails when the folder exists; a real failure
    // shows when the file is opened.
    if (slash != std::wstring::npos) CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  }
  // Append-only: the entry goes whole to the end, also while the launcher appends to the file.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%02u:%02u:%02u.%03u: ", localTime.wHour, localTime.wMinute,
                localTime.wSecond, localTime.wMilliseconds);
  const std::string entry = prefix + text;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == entry.size();
}

void WriteServiceLog(const char* format, ...) {
  char text[kEntryBytes];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  SYSTEMTIME now;
  GetLocalTime(&now);
  AppendLogEntry(ServiceLogPath(now), text, now, true);
}

std::string MaskSecretKeepingPrefix(const std::string& secret) {
  if (secret.empty()) return std::string();
  // A 32-character secret starting with "3fa9" becomes "3fa9***(32)".
  return secret.substr(0, kMaskShownChars) + "***(" + std::to_string(secret.size()) + ")";
}
