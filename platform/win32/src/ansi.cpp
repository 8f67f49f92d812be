// Narrow forms over the wide ones, in the system code page.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core.h"
#include "win32/ansi.h"
#include "win32/files.h"
#include "win32/text.h"

namespace {

// Measures first, then converts. With length -1 the count includes the NUL, so "ab" measures 3 and
// the string is cut back to 2. Null, empty and failed conversions all give an empty string.
std::wstring Wide(LPCSTR text) {
  if (text == nullptr || *text == 0) return std::wstring();
  int count = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (count <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), count);
  wide.resize(static_cast<size_t>(count - 1));
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The explicit length leaves the NUL out of the count, so nothing needs trimming afterwards,
  // unlike in Wide.
  int count = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
  if (count <= 0) return std::string();
  std::string narrow(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), count, nullptr,
                      nullptr);
  return narrow;
}

// A null pointer stays null (it means "any" or "none" to the wide calls).
struct OptionalWide {
  explicit OptionalWide(LPCSTR text) {
    if (text) value = Wide(text);
  }
  // The pointer belongs to this object, so callers keep the OptionalWide in a local that outlives
  // the wide call. An empty string gives a pointer to an empty string, not null.
  LPCWSTR get() const { return value ? value->c_str() : nullptr; }
  std::optional<std::wstring> value;
};

}  // namespace

// Every caller gets the same writable buffer, so a change made through the pointer shows up in
// later calls.
LPSTR GetCommandLineA() {
  // Converted once: the line of a process does not change, and callers keep the pointer.
  static std::string line = Narrow(GetCommandLineW());
  return line.data();
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  // Takes 128 KiB of stack, as wchar_t is 4 bytes here.
  wchar_t wide[32768];
  DWORD count = GetModuleFileNameW(module, wide, sizeof wide / sizeof wide[0]);
  if (count == 0) return 0;
  const std::string narrow = Narrow(std::wstring(wide, count));
  if (size == 0 || fileName == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // An equal length is already too long, because the NUL needs a byte. With size 5, "abcde" is
  // stored as "abcd" plus NUL and 5 is returned, while a path that fits returns less than size.
  if (narrow.size() >= size) {
    std::memcpy(fileName, narrow.data(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, narrow.c_str(), narrow.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(narrow.size());
}

void OutputDebugStringA(LPCSTR text) {
  // The environment is read at the first call only; setting the variable later in the process has
  // no effect.
  static const bool enabled = std::getenv("AGENTDESK_DEBUG_OUTPUT") != nullptr;
  if (!enabled || text == nullptr) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  OptionalWide cls(className), title(windowName);
  return FindWindowW(cls.get(), title.get());
}

// Nothing is converted: wParam and lParam pass through as they are, so a parameter that points to
// text must already point to what the receiving window expects.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(window, message, wParam, lParam);
}

HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name) {
  OptionalWide wide(name);
  return OpenMutexW(desiredAccess, inheritHandle, wide.get());
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  OptionalWide wide(name);
  return CreateEventW(attributes, manualReset, initialState, wide.get());
}

HANDLE OpenEventA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name) {
  OptionalWide wide(name);
  return OpenEventW(desiredAccess, inheritHandle, wide.get());
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  OptionalWide application(applicationName), folder(currentDirectory);
  // A writable copy, since CreateProcessW takes a non-const command line; whatever it writes there
  // does not reach the caller's buffer.
  std::wstring line = Wide(commandLine);
  STARTUPINFOW wideStartup = {};
  wideStartup.cb = sizeof wideStartup;
  if (startupInfo) {
    // Just these two members carry over; the rest of the wide structure stays zero apart from its
    // size.
    wideStartup.dwFlags = startupInfo->dwFlags;
    wideStartup.wShowWindow = startupInfo->wShowWindow;
  }
  // Wide turns null into an empty string, so the caller's own pointer is tested to keep a missing
  // command line null.
  return CreateProcessW(application.get(), commandLine ? line.data() : nullptr, processAttributes, threadAttributes,
                        inheritHandles, creationFlags, environment, folder.get(), &wideStartup, processInformation);
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  // The size must be exactly that of the narrow structure, which shows that the caller filled in
  // this layout before its members are read.
  if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OptionalWide verb(info->lpVerb), file(info->lpFile), parameters(info->lpParameters), folder(info->lpDirectory);
  SHELLEXECUTEINFOW wide = {};
  wide.cbSize = sizeof wide;
  wide.fMask = info->fMask;
  wide.hwnd = info->hwnd;
  // These pointers borrow from the OptionalWide locals above, which live until the function
  // returns.
  wide.lpVerb = verb.get();
  wide.lpFile = file.get();
  wide.lpParameters = parameters.get();
  wide.lpDirectory = folder.get();
  wide.nShow = info->nShow;
  BOOL ok = ShellExecuteExW(&wide);
  // Taken straight after the call and set again once the results are copied, so the caller sees
  // the error of the wide call. The results are copied on failure too.
  DWORD error = GetLastError();
  info->hInstApp = wide.hInstApp;
  info->hProcess = wide.hProcess;
  SetLastError(error);
  return ok;
}

// Treats a process as ready once its message socket exists, and polls for that file until the
// process ends or the time runs out.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return WAIT_FAILED;
  // The per-process message socket (see message_remote.cpp) exists once the process listens.
  const std::string socketPath = win32::RuntimeFolder() + "/windows/" + std::to_string(pid) + ".sock";
  // Computed for INFINITE as well, but the loop then ignores it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    struct stat st;
    // Looked at before the deadline, so a timeout of 0 still makes one check.
    if (stat(socketPath.c_str(), &st) == 0) return 0;
    // Without this test, an INFINITE wait on a process that ended before listening would not
    // return.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return WAIT_FAILED;
    // Tested once per round of about 10 ms, so a wait can overrun: 25 ms ends at the look near 30
    // ms.
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    // Nothing tells this process when another one starts listening: look again shortly.
    WaitForSingleObject(process, 10);
  }
}
