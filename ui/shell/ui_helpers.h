// Helpers of the program that need windows: message boxes without owner.
#pragma once

#include <string>

#include "windows.h"

class CZTMessageBoxDlg;

// A self-deleting message box without owner over parent (none: no owner window), in the skin
// file (none: the default layout), with a countdown in seconds (0: none); created, centred and
// shown. None only when it cannot be made.
CZTMessageBoxDlg* CreateMessageBox(const std::wstring& text, HWND parent, const wchar_t* skinFile, int countdown);
bool ShowMessageBox(const std::wstring& text, HWND parent, const wchar_t* skinFile, int countdown);
