// The shell calls (ShellExecuteExW, CommandLineToArgvW) are declared with the processes; this
// header lets code include <shellapi.h> as it does on Windows.
#pragma once

#include "windows.h"
