// The shell calls (ShellExecuteExW, CommandLineToArgvW) are declared with the processes; this
// header lets code include <shellapi.h> as it does on Windows.
#pragma once

#include "windows.h"

#include "win32/types.h"

// Dropped files: the list a WM_DROPFILES message carries (wParam), read with DragQueryFileW and
// freed with DragFinish by the window that handles the message.
struct HDROP__;
typedef HDROP__* HDROP;
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files; a null buffer: the length of one name.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count);
BOOL DragQueryPoint(HDROP drop, LPPOINT point);
void DragFinish(HDROP drop);
