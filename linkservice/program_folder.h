// The folder of the running program, as the helper programs use it for their files: the module
// path up to and including its last backslash, in the system code page, computed once.
#pragma once

#include <string>

const std::string& GetProgramFolder();
// A program of a folder as the first item of a command line: quoted, so that a folder with blanks
// ("C:\Program Files\...") is not read as the program "C:\Program" and its arguments.
std::string QuotedProgram(const std::string& folder, const std::string& program);
// Tests run a service or launcher of their own from a folder they prepare.
void OverrideProgramFolder(const std::string& folder);
