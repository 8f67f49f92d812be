// Keyboard routing for modeless dialogs (IsDialogMessageW): Tab moves to the next control, Enter
// presses the default button (IDOK), Escape cancels (IDCANCEL); every other message for the dialog
// or one of its controls is dispatched to it.
#pragma once

#include "win32/types.h"
#include "win32/window.h"

#ifndef VK_TAB
#define VK_TAB 0x09
#endif
#ifndef VK_RETURN
#define VK_RETURN 0x0D
#endif
#ifndef VK_ESCAPE
#define VK_ESCAPE 0x1B
#endif
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef WM_NEXTDLGCTL
#define WM_NEXTDLGCTL 0x0028
#endif

// TRUE when the message was for the dialog (or a window inside it) and has been handled; FALSE,
// leaving the message alone, for another window or a dialog that no longer exists.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
