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

// The head of a file list in global memory (CF_HDROP on the clipboard): the names follow at
// pFiles, each ended by a NUL, and one more NUL ends the list; fWide: the names are wide
// characters. DragQueryFileW reads such a block as well as a WM_DROPFILES list.
typedef struct _DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
} DROPFILES, *LPDROPFILES;
