// Dropped-file lists as the shell makes them for WM_DROPFILES, for the test driver: not part of
// the Win32 API.
#pragma once

#include <string>
#include <vector>

#include <shellapi.h>

namespace win32 {

// A list of files dropped at a point of a window's client area; the window's handler reads it
// with DragQueryFileW and frees it with DragFinish.
HDROP MakeDropList(const std::vector<std::wstring>& files, POINT point);

}  // namespace win32
