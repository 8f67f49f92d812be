#pragma once

#include "win32/types.h"

// Closes any kernel handle of this layer (file, find, mutex, event, mapping, thread, process).
// The object lives on while another handle to it is open.
BOOL CloseHandle(HANDLE handle);
