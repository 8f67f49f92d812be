// Shell execution: starting a program file by name. Opening documents, folders and addresses
// needs an associated application, which this platform does not have.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <optional>

#include <mutex>

#include "process_internal.h"
#include "platform/win32/standin/testshell.h"

namespace {

// Shell results are "instance handles" whose value is a number: above 32 for success.
constexpr INT_PTR kShellSuccess = 42;

// Only the caller's verb is lowered, so name must be given in lower case. Both strings must end
// together: "opena" does not match "open".
bool IsVerb(LPCWSTR verb, const wchar_t* name) {
  if (verb == nullptr) return false;
  for (; *verb && *name; ++verb, ++name) {
    if (static_cast<wchar_t>(std::towlower(*verb)) != *name) return false;
  }
  return *verb == 0 && *name == 0;
}

// "scheme:..." with a scheme longer than a drive letter.
bool LooksLikeAddress(const std::wstring& file) {
  // In "C:\a.exe" the colon is at 1, so it is a path; in "https:..." it is at 5, so it is an
  // address. The npos test is needed because npos is itself greater than 1.
  size_t colon = file.find(L':');
  return colon != std::wstring::npos && colon > 1;
}

// Turns a Win32 error into a shell result of 32 or less, the range callers read as failure. Codes
// without a case of their own are reported as access denied.
INT_PTR ShellErrorFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    default: return SE_ERR_ACCESSDENIED;
  }
}

// Starts the program; the Win32 error code on failure.
DWORD Execute(const SHELLEXECUTEINFOW& info, HANDLE* process) {
  // A null or empty verb means the default action. "runas" takes the same path as "open", since
  // the verb is not used again after this check.
  const bool knownVerb = info.lpVerb == nullptr || *info.lpVerb == 0 || IsVerb(info.lpVerb, L"open") ||
                         IsVerb(info.lpVerb, L"runas");
  if (!knownVerb) return ERROR_NO_ASSOCIATION;
  if (info.lpFile == nullptr || *info.lpFile == 0) return ERROR_FILE_NOT_FOUND;
  const std::wstring file = info.lpFile;
  if (LooksLikeAddress(file)) return ERROR_NO_ASSOCIATION;
  // A file that exists but does not count as a program is reported as lacking an association; only
  // a missing one is "not found".
  if (win32::FindModuleFile(file, win32::ModuleKind::kProgram).empty()) {
    struct stat st;
    return stat(win32::ToNativePath(file).c_str(), &st) == 0 ? ERROR_NO_ASSOCIATION : ERROR_FILE_NOT_FOUND;
  }
  // The quotes keep a path with spaces as one program item. The parameters are appended untouched,
  // because the caller has already quoted them as one string.
  std::wstring line = L"\"" + file + L"\"";
  if (info.lpParameters && *info.lpParameters) line += L" " + std::wstring(info.lpParameters);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(info.nShow);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, info.lpDirectory, &startup,
                      &started)) {
    return GetLastError();
  }
  // The thread handle is of no use to shell callers. The process handle passes to the caller, who
  // must close it or hand it on.
  CloseHandle(started.hThread);
  *process = started.hProcess;
  return ERROR_SUCCESS;
}

// Guards g_recorder, which is both replaced and copied under it.
std::mutex g_recorderLock;
win32::testshell::ShellRecorder g_recorder;

// A recorded call: the recorder's answer, or none when no recorder is set.
std::optional<bool> Recorded(const SHELLEXECUTEINFOW& info) {
  // The recorder is copied under the lock and called after its release, so a recorder that calls
  // SetShellRecorder does not deadlock.
  win32::testshell::ShellRecorder recorder;
  {
    std::lock_guard<std::mutex> guard(g_recorderLock);
    recorder = g_recorder;
  }
  if (!recorder) return std::nullopt;
  // Null strings are recorded as empty ones, so a recorder cannot tell the two apart.
  win32::testshell::ShellCall call{info.lpVerb ? info.lpVerb : L"", info.lpFile ? info.lpFile : L"",
                                   info.lpParameters ? info.lpParameters : L"", info.nShow};
  return recorder(call);
}

}  // namespace

namespace win32::testshell {

// An empty recorder turns recording off, and later calls start programs again.
void SetShellRecorder(ShellRecorder recorder) {
  std::lock_guard<std::mutex> guard(g_recorderLock);
  g_recorder = std::move(recorder);
}

}  // namespace win32::testshell

// Asks the recorder first and starts a program only when none is set. Either way hInstApp receives
// the shell result, and on failure the last error is set as well.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared up front, so a failed or recorded call leaves no stale handle in the caller's
  // structure.
  info->hProcess = nullptr;
  HANDLE process = nullptr;
  // The condition tests whether a recorder answered at all; the answer itself, true or false, is
  // read through *recorded.
  if (std::optional<bool> recorded = Recorded(*info)) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(*recorded ? kShellSuccess : SE_ERR_NOASSOC);
    if (!*recorded) SetLastError(ERROR_NO_ASSOCIATION);
    return *recorded ? TRUE : FALSE;
  }
  DWORD error = Execute(*info, &process);
  if (error != ERROR_SUCCESS) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(ShellErrorFor(error));
    SetLastError(error);
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(kShellSuccess);
  // With this flag the caller owns the process handle and must close it; otherwise it is closed
  // here, which does not end the process.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = process;
  } else {
    CloseHandle(process);
  }
  return TRUE;
}

// The BOOL is ignored because hInstApp carries the outcome. fMask stays 0, so the process handle
// is closed rather than lost.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = operation;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = showCommand;
  ShellExecuteExW(&info);
  return info.hInstApp;
}

// Supports the desktop folder alone. With USER set to "ann" the result is C:\Users\ann\Desktop; an
// unset or empty USER gives "user".
BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path || csidl != CSIDL_DESKTOP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* user = std::getenv("USER");
  std::wstring folder = L"C:\\Users\\";
  for (const char* c = user && *user ? user : "user"; *c; ++c) folder += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  folder += L"\\Desktop";
  if (create) {
    // The user's folder must come before the Desktop below it. Results are ignored, since a folder
    // that already exists also makes the call fail.
    CreateDirectoryW((folder.substr(0, folder.rfind(L'\\'))).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  // The size excludes the terminator, so a length of MAX_PATH would already overrun a buffer of
  // MAX_PATH characters.
  if (folder.size() >= MAX_PATH) return FALSE;
  std::copy(folder.begin(), folder.end(), path);
  path[folder.size()] = L'\0';
  return TRUE;
}
