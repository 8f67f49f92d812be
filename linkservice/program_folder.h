// The folder of the running program, as the helper programs use it for their files: the module
// path up to and including its last backslash, in the system code page, computed once.
#pragma once

#include <string>

const std::string& GetProgramFolder();
// Tests run a service or launcher of their own from a folder they prepare.
void OverrideProgramFolder(const std::string& folder);
