// The way out of the layer for the rare code that must reach the system itself, such as a
// fatal-signal handler that may call nothing but system calls. Not part of the Win32 API, and
// not included by windows.h: such code has a Windows counterpart of its own.
#pragma once

#include "win32/types.h"

// The system path of a Windows path (drive mapped, backslashes made slashes), NUL-terminated in
// buffer. Returns its length, or the size needed (NUL counted) when it does not fit; 0 on error.
DWORD GetNativePathA(LPCWSTR windowsPath, LPSTR buffer, DWORD size);

// Takes every right of group and others from a file or folder, as an owner-only access list
// would on Windows. *wasWider (when given) tells whether it had any. FALSE when the path cannot
// be changed (missing, or another user's), with the error set.
BOOL RestrictToOwnerW(LPCWSTR path, BOOL* wasWider);
