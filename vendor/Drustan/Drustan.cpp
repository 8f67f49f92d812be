// The crash-report library stand-in.
#include "vendor/Drustan/Drustan_api.h"

#include <cstdio>
#include <string>

#include "platform/win32/standin/native_path.h"
#include "windows.h"

namespace {

// Files one crash report under the program folder: it checks the id, builds a folder name from the
// local time and that id, copies in the crash files it can, then writes a text summary. The
// summary comes last because it lists only the copies that succeeded, and its write decides the
// final return value.
bool ValidId(const wchar_t* id) {
  if (!id || !*id) return false;
  size_t n = 0;
  for (; id[n]; ++n) {
    wchar_t c = id[n];
    bool plain = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    // n counts the characters already accepted, so a 33rd one (n = 32) is refused and the scan
    // stops there.
    if (!plain || n >= DRUSTAN_MAX_ID_CHARS) return false;
  }
  return true;
}

std::wstring FileName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

extern "C" DRUSTAN_EXPORT int DrustanReport(const wchar_t* programFolder, const wchar_t* uniqueId,
                                            const wchar_t* errorLogPath, const wchar_t* dumpPath) {
  // The id names a folder: anything but letters and digits could lead the copy elsewhere.
  if (!programFolder || !*programFolder || !ValidId(uniqueId)) return -1;
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t stamp[32];
  std::swprintf(stamp, 32, L"%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
  // No separator is added here: without its final backslash, C:\App would give C:\Applog_dump\.
  const std::wstring dumps = std::wstring(programFolder) + L"log_dump\\";
  const std::wstring folder = dumps + stamp + L"_" + uniqueId + L"\\";
  CreateDirectoryW(dumps.c_str(), nullptr);
  // Crash files hold the program's memory: nobody but the user may read them.
  BOOL wasWider = FALSE;
  if (RestrictToOwnerW(dumps.c_str(), &wasWider) && wasWider) {
    std::fwprintf(stderr, L"Drustan: %ls could be read by other users; it is now its owner's only\n", dumps.c_str());
  }
  // A second report with the same id in the same second reuses the folder.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return -1;
  std::string report = "unique id: ";
  // ValidId let only ASCII letters and digits through, so narrowing loses nothing.
  for (const wchar_t* c = uniqueId; *c; ++c) report += static_cast<char>(*c);
  report += "\r\n";
  for (const wchar_t* path : {errorLogPath, dumpPath}) {
    if (!path || !*path) continue;
    const std::wstring name = FileName(path);
    // A failed copy drops that file from the list, not the whole report.
    if (!CopyFileW(path, (folder + name).c_str(), FALSE)) continue;
    report += "file: ";
    for (wchar_t c : name) report += c < 128 ? static_cast<char>(c) : '?';
    report += "\r\n";
  }
  HANDLE file = CreateFileW((folder + L"report.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD written = 0;
  BOOL ok = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  return ok ? 0 : -1;
}
