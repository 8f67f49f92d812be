// The viewer frames' accelerator table as the resource compiler would have given it: this
// platform's programs have no resource section, so the application object adds it at start-up.
#pragma once

#include "windows.h"

// Adds table OrbelonViewer::kAcceleratorTable to the module: Escape, and Ctrl+Alt+Shift with O, I,
// T, F, R, Delete and E. Adding it again replaces it with the same entries.
void RegisterViewerAccelerators(HINSTANCE instance);
