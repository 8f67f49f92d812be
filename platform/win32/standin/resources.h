// Resource registration of the stand-in: this platform's programs have no resource section, so a
// program adds its resources at start-up, in the form the resource compiler would have given them,
// and FindResourceW/LoadResource find them. Not part of the Win32 API: a Windows build compiles
// the resources into the image instead.
#pragma once

#include "win32/resource.h"

namespace win32 {

// Adds (or replaces) one resource of a module; a null module is the program itself.
void AddResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, DWORD size);
// Puts a text into the string table: block id / 16 + 1 of RT_STRING, entry id % 16, each entry a
// 16-bit count of UTF-16 units followed by the units.
void AddStringResource(HMODULE module, UINT id, LPCWSTR text);

}  // namespace win32
