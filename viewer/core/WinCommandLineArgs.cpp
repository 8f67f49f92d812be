#include "viewer/core/WinCommandLineArgs.h"

#include "viewer/core/Exception.h"
#include "windows.h"

WinCommandLineArgs::WinCommandLineArgs(const wchar_t* commandLine) {
  // The system would answer an empty text with the program's own path.
  if (!commandLine || !*commandLine) return;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
  if (!argv) throw Exception(L"Invalid command line");
  for (int i = 0; i < count; ++i) {
    if (argv[i] && *argv[i]) m_args.emplace_back(argv[i]);
  }
  LocalFree(argv);
}

WinCommandLineArgs::~WinCommandLineArgs() = default;
