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

namespace DuiLib {
class CWebBrowserUI;
}

// Writes the text as the HTML of the browser's document; false when it has no document.
bool WriteHtmlToBrowser(DuiLib::CWebBrowserUI* browser, const std::wstring& text, bool flag = false);

// At start, before any window: a "skin_new.zip" beside the skin archive (a downloaded skin)
// replaces "skin.zip". False when there is none or it cannot be moved (the old one stays).
bool ReplaceSkinArchive(const std::wstring& skinFolder);
