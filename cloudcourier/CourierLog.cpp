/*
 * Finds the program's folders and keeps the courier's log. OpenCourierLog sets g_logPath, and
 * until it has done so CourierLog drops its lines, so it must run first. Both folders come from
 * the executable's path, and an empty result at any step carries through to the end.
 */
#include "cloudcourier/CourierLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "windows.h"

namespace {

std::wstring g_logPath;

std::wstring ProgramPath() {
  std::vector<wchar_t> buffer(1024);
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length equal to the buffer size means the path was cut off; no path is better than half of
  // one.
  if (length == 0 || length >= buffer.size()) return L"";
  return std::wstring(buffer.data(), length);
}

std::wstring CutAtLastBackslash(const std::wstring& path) {
  size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

void Append(const std::string& bytes) {
  if (g_logPath.empty()) return;
  WriteStringToFile(g_logPath, bytes, true);
}

}  // namespace

std::wstring CourierProgramFolder() { return CutAtLastBackslash(ProgramPath()); }

// Cuts twice: "C:\desk\cloud\x.exe" gives "C:\desk\cloud", then "C:\desk".
std::wstring CourierAgentdeskFolder() { return CutAtLastBackslash(CourierProgramFolder()); }

std::string AcpFromWide(const std::wstring& text) {
  if (text.empty()) return "";
  // The first call only measures. The length is passed explicitly, so size counts no terminator.
  int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string AcpFromUtf8(const std::string& text) { return AcpFromWide(Utf8ToWide(text)); }

void OpenCourierLog() {
  std::wstring parent = CourierAgentdeskFolder();
  if (parent.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t name[64];
  // The date is taken once, so a run that passes midnight stays in the file of the day it began.
  std::swprintf(name, 64, L"%d-%02d-%02d ZTOSS.log", now.wYear, now.wMonth, now.wDay);
  // agentdesk's own log folder; on Windows its name is matched without regard to case.
  g_logPath = parent + L"\\log\\" + name;
  char banner[128];
  std::snprintf(banner, sizeof banner, "\n\n[%d-%02d-%02d %02d:%02d:%02d:%03d OSS PID:%d Start]\n\n", now.wYear,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                static_cast<int>(GetCurrentProcessId()));
  Append(banner);
}

const std::wstring& CourierLogPath() { return g_logPath; }

void CourierLog(const char* format, ...) {
  if (g_logPath.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d:%03d %d] ", now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds, static_cast<int>(GetCurrentProcessId()));
  va_list args;
  va_start(args, format);
  // Measuring uses up an argument list, so it works on a copy and leaves args for the real
  // formatting.
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  // The extra 1 is room for the terminator, which lands on the string's own; without it the last
  // character would be lost.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  Append(prefix + text);
}
