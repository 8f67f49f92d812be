// The program's own path.
#pragma once

#include "viewer/core/StringStorage.h"

// The full path of the program file; false when it cannot be read.
bool getCurrentModulePath(StringStorage* out);
// The folder of the program file, without a trailing backslash.
bool getCurrentModuleFolderPath(StringStorage* out);
