// A command-line text split by the system's rules (quotes group, backslashes before quotes).
// Empty arguments are left out; the program path comes first.
#pragma once

#include "viewer/core/CommandLineArgs.h"

class WinCommandLineArgs : public CommandLineArgs {
 public:
  // Throws Exception "Invalid command line" when the text cannot be split.
  explicit WinCommandLineArgs(const wchar_t* commandLine);
  ~WinCommandLineArgs() override;
};
