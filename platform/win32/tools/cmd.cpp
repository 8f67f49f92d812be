// The command interpreter as Windows programs use it: "cmd.exe /c <command line>" runs that
// command and ends with its exit code. Nothing else of the shell is offered.
#include <cstdio>
#include <string>

#include "windows.h"

int main() {
  const std::wstring line = GetCommandLineW();
  size_t at = line.find(L" /c ");
  if (at == std::wstring::npos) at = line.find(L" /C ");
  if (at == std::wstring::npos) {
    std::fprintf(stderr, "cmd: only \"/c <command>\" is understood\n");
    return 1;
  }
  std::wstring command = line.substr(at + 4);
  while (!command.empty() && command.front() == L' ') command.erase(0, 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cmd: cannot start the command (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
