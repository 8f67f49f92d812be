/*
 * Cuts the start link out of the command line and sends it to the client's window if there is one;
 * otherwise it starts agentdesk.exe with the link and looks for that window afterwards. Command
 * lines are masked before they are logged, while the client gets the link unchanged.
 */
#include "linkopener/launcher.h"

#include <cstdarg>
#include <cstdio>

#include "linkservice/program_folder.h"
#include "linkservice/service_log.h"

namespace {

constexpr size_t kLogEntryBytes = 1024;
constexpr const char* kStartLinkSwitch = "-URL=";
constexpr const char* kElevationSwitch = "-runas";

}  // namespace

void LauncherLog(const char* format, ...) {
  char text[kLogEntryBytes];
  va_list arguments;
  va_start(arguments, format);
  // Longer texts are cut to 1023 bytes and their NUL.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  OutputDebugStringA(text);
  static const std::string path = GetProgramFolder() + "LOG\\launchlog.txt";
  SYSTEMTIME now;
  GetLocalTime(&now);
  AppendLogEntry(path, text, now, false);
}

std::string MaskStartParameters(const std::string& text) {
  const std::string key = "imparam=";
  std::string out = text;
  for (size_t pos = 0; (pos = out.find(key, pos)) != std::string::npos;) {
    const size_t begin = pos + key.size();
    size_t end = out.find_first_of("&\" \t", begin);
    if (end == std::string::npos) end = out.size();
    const std::string masked = MaskSecretKeepingPrefix(out.substr(begin, end - begin));
    out.replace(begin, end - begin, masked);
    // Continues behind the masked value, so the replacement is not searched again and the loop
    // moves on even when the value is empty.
    pos = begin + masked.size();
  }
  return out;
}

bool ForwardOrStartClient(const std::string& commandLine) {
  const size_t start = commandLine.find(kStartLinkSwitch);
  if (start == std::string::npos) {
    LauncherLog("Param format error:%s\n", MaskStartParameters(commandLine).c_str());
    return false;
  }
  // The link keeps its "-URL=" and runs to the end of the command line.
  const std::string link = commandLine.substr(start);

  if (HWND window = FindWindowA(kClientWindowClass, nullptr)) {
    COPYDATASTRUCT data = {};
    data.dwData = kCopyDataStartUrl;
    data.cbData = static_cast<DWORD>(link.size() + 1);
    data.lpData = const_cast<char*>(link.c_str());
    // Cleared so that the logged error does not stem from an earlier call.
    SetLastError(ERROR_SUCCESS);
    // Returns after the window has handled the message, so the link's buffer stays valid
    // throughout.
    const LRESULT result = SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    const DWORD error = GetLastError();
    const auto handle = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window));
    LauncherLog("SendMsg To %llu, 0X%llX, Ret=%d, Rrror=%d\n", handle, handle, static_cast<int>(result),
                static_cast<int>(error));
    // A window that took the link answers TRUE; one that is gone or hung answers nothing.
    return result != 0;
  }

  const std::string program = GetProgramFolder() + "agentdesk.exe";
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  // Keeps the process handle, which the wait below needs and which must be closed here.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = commandLine.find(kElevationSwitch) != std::string::npos ? "runas" : "open";
  info.lpFile = program.c_str();
  info.lpParameters = link.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExA(&info)) {
    LauncherLog("Start self by runas fail:%d, %d\n", static_cast<int>(GetLastError()),
                static_cast<int>(reinterpret_cast<intptr_t>(info.hInstApp)));
    return false;
  }
  // Waits at most 11 seconds for the client to be ready for input; the window is then looked up
  // once.
  WaitForInputIdle(info.hProcess, kClientWindowWaitMs);
  const bool shown = FindWindowA(kClientWindowClass, nullptr) != nullptr;
  CloseHandle(info.hProcess);
  return shown;
}
