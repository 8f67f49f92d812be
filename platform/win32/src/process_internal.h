// Internals shared by processes, command lines and libraries.
#pragma once

#include <string>
#include <vector>

#include "core.h"

namespace win32 {

// The running program (/proc/self/exe) and its folder, native form.
std::string ProgramPath();
std::string ProgramFolder();

enum class ModuleKind { kProgram, kLibrary };

// Native path of the program ("X.exe" is "X") or library ("X.dll" is "X.so", a name without an
// extension gets one) named by a Windows path; a bare name is looked for in the program's folder,
// then in the current folder. "" when there is no such file.
std::string FindModuleFile(const std::wstring& windowsName, ModuleKind kind);

// Command lines by the CommandLineToArgvW rules: the items of a line, and a line whose items
// are the given ones (the first taken as the program item).
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);
std::wstring JoinCommandLine(const std::vector<std::wstring>& items);

// CreateProcessW passes the exact command line to the child in this environment variable.
extern const char kCommandLineVariable[];

}  // namespace win32
