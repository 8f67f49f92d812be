// The screen of the headless Win32 layer, for tests: not part of the Win32 API.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"
#include "win32/windowpos.h"

namespace win32::testscreen {

// The work area of the one monitor (the screen less the task bar by default), and back.
void SetWorkArea(const RECT& area);
void ResetWorkArea();
// Marks a key down or up for GetKeyState of the calling thread.
void SetKeyDown(int virtualKey, bool down);
// The user touched a key or the mouse now (GetLastInputInfo), also when no window procedure
// sees the message (a key the UI library takes in its pre-translation).
void NoteInput();

// The icons DrawIconEx drew on the calling thread since the last call, in order.
struct IconDrawing {
  HDC dc = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  UINT flags = 0;
  std::wstring file;  // the icon's file
};
std::vector<IconDrawing> TakeIconDrawings();

// How often FlashWindow flashed the window since it was made (0 for no window).
int FlashCount(HWND window);

}  // namespace win32::testscreen
