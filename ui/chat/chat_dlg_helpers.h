// Small helpers of the chat windows: the time their lines carry, the checks of names that come
// from outside, and the Windows version the screenshot tool's command line depends on.
#pragma once

#include <string>

#include "windows.h"

namespace chat_dlg {

// The server-corrected time now as a date value (the local time while no server time is known).
double ServerNow();
// A date value (days since 1899-12-30) as a SYSTEMTIME; values out of range give the local time now.
SYSTEMTIME DateToSystemTime(double date);
// A name that stays in the folder it is put in: not empty, no path separators, drive colon or "..".
bool IsPlainFileName(const std::wstring& name);
// The major version of Windows (RtlGetVersion), read once per process.
DWORD WindowsMajorVersion();

}  // namespace chat_dlg
