// The screen of the headless Win32 layer, for tests: not part of the Win32 API.
#pragma once

#include "win32/types.h"

namespace win32::testscreen {

// The work area of the one monitor (the screen less the task bar by default), and back.
void SetWorkArea(const RECT& area);
void ResetWorkArea();
// Marks a key down or up for GetKeyState of the calling thread.
void SetKeyDown(int virtualKey, bool down);

}  // namespace win32::testscreen
