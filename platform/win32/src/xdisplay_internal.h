// What the window code tells the X display of its windows (xdisplay.cpp). Each call returns at
// once when no display is in use.
#pragma once

#include "windows.h"

namespace win32::xdisplay {

// A window became visible, hid, moved or was resized, changed its title, or goes.
void OnShow(HWND window);
void OnHide(HWND window);
void OnPlace(HWND window);
void OnTitle(HWND window);
void OnGone(HWND window);
// The window (or a child of it) wants part of itself drawn again; null rect: all of it.
void OnInvalidate(HWND window, const RECT* rect);
// The window's own code minimised or restored it, or brought it to the front.
void OnMinimise(HWND window);
void OnRestore(HWND window);
void OnForeground(HWND window);
// The cursor set on the calling thread: its resource number (IDC_ARROW ...), 0 for none.
void OnCursor(unsigned resource);
// The screen's size when a display is in use (false otherwise).
bool ScreenSize(int* width, int* height);

// In DispatchMessageW: the display's own messages are carried out here (true, with *result),
// and input of an X window goes to the child under the pointer, the capture or the focus (msg is
// rewritten).
bool Intercept(MSG* msg, LRESULT* result);

// X keys as the layer's keyboard takes them: the virtual key of an X key (its unshifted keysym
// and its hardware code), 0 for a key the layer has no virtual key for (xdisplay_keys.cpp).
UINT VirtualKeyOfKeysym(unsigned long keysym);

}  // namespace win32::xdisplay
