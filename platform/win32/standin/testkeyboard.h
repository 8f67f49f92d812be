// The toggle keys of the headless Win32 layer, for tests: not part of the Win32 API.
#pragma once

namespace win32::testkeyboard {

// Turns a toggle key (Caps, Num, Scroll Lock) on or off for GetKeyState and GetKeyboardState of
// the calling thread.
void SetKeyToggled(int virtualKey, bool on);
bool IsKeyToggled(int virtualKey);

// The user presses a key with modifiers (MOD_ALT ...): when it is a registered hot key, WM_HOTKEY
// (its id; lParam the modifiers and the key) is posted to the window that registered it, or to
// the registering thread for a null window, and the answer is true.
bool PressHotKey(unsigned modifiers, unsigned virtualKey);

}  // namespace win32::testkeyboard
