// Windows on an X display. When the environment asks for it (AGENTDESK_X_WINDOWS=1 and an X
// display in DISPLAY), every shown top-level window of the process is also an X window of its
// place and size, and what the person does there (pointer, buttons, wheel, keys, focus, resize,
// close, minimise) arrives as the window messages the window handles. Without it nothing here
// does anything: windows stay headless.
//
// The layer draws nothing of its own: a window's pixels come from the painter a higher layer
// hands in (the UI library's drawing backend), else from the window's device context.
#pragma once

#include <cstdint>
#include <vector>

#include "win32/types.h"

namespace win32::xdisplay {

// The environment variable that turns X windows on (value "1"); DISPLAY names the display.
constexpr const char* kEnableVariable = "AGENTDESK_X_WINDOWS";

// Draws a top-level window's client area into 0xAARRGGBB pixels, rows top-down. Called on the
// window's thread, from its message loop.
class WindowPainter {
 public:
  virtual ~WindowPainter() = default;
  virtual bool PaintWindow(HWND window, int* width, int* height, std::vector<uint32_t>* pixels) = 0;
};

// The painter stays the process's until replaced; null goes back to the device contexts.
void SetWindowPainter(WindowPainter* painter);

// Whether windows are shown on an X display (the connection is opened on the first ask that
// finds the environment asking for it).
bool Active();

// The X window that shows a top-level window, 0 when none does.
unsigned long XWindowOf(HWND window);

// Waits until the display has carried out everything asked of it so far (for measurements).
void WaitForDisplay();

}  // namespace win32::xdisplay
