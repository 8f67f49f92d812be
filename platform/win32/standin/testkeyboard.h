// The toggle keys of the headless Win32 layer, for tests: not part of the Win32 API.
#pragma once

namespace win32::testkeyboard {

// Turns a toggle key (Caps, Num, Scroll Lock) on or off for GetKeyState and GetKeyboardState of
// the calling thread.
void SetKeyToggled(int virtualKey, bool on);
bool IsKeyToggled(int virtualKey);

}  // namespace win32::testkeyboard
