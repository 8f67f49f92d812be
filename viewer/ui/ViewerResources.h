// The viewer's resources, which a Windows build compiles into the program: the dialogs of the
// options, the full-screen notice and the command-line help, the classic bar's button strip and
// tooltips, and the help text. Registered once with the Win32 layer, before the first window.
#pragma once

void registerViewerResources();
