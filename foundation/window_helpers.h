// Helpers of the program around windows: dropped and copied file lists, the recording-file
// dialog, shaking a window and giving it the program's icons.
//
// Main thread (the thread of the windows concerned).
#pragma once

#include <string>
#include <vector>

#include <shellapi.h>

#include "windows.h"

// Every path of a WM_DROPFILES drop (at most 512 characters each); the drop handle is released.
void GetDroppedFiles(HDROP drop, std::vector<std::wstring>& paths);
// The paths of a file list on the clipboard (CF_HDROP, at most 520 characters each); nothing when
// the clipboard cannot be opened or holds no file list.
void GetClipboardFiles(HWND window, std::vector<std::wstring>& paths);
// The file dialog for session recordings ("*.fbs"): an open dialog for an existing file, or a save
// dialog that proposes a name and appends ".fbs" to one that lacks it. False on cancel.
bool SelectRecordFile(bool open, HWND parent, std::wstring& path);
// Raises the window (topmost, then not) and shakes it: 5 rounds of four 2-pixel moves, one every
// 30 ms by a timer of the calling thread, then back to its place.
void ShakeWindow(HWND window);
// The window's big and small icons: the OEM picture "support_logo_ico" (agent) or
// "user_logo_ico" from the "skin" folder when that file exists, else "icon\logo.ico".
void SetWindowIcons(HWND window, bool agent);
