// Ini files, read and written as Windows does. A file is in the system code page, or UTF-16LE
// when it begins with the byte-order mark FF FE (a caller that wants UTF-16LE creates the file
// with just the mark first), and a write keeps the file's encoding. Section and key names
// compare without regard to case; blanks around names and values are dropped; quotes around a
// value are dropped on reading. A file name without a folder is looked for in C:\Windows.
//
// Writes replace the whole file at once (no reader sees half of it) and are serialised with
// writers in other processes. A file that is not text is reported on stderr and read as empty;
// a write to it first moves it aside as "<name>.bad".
#pragma once

#include "win32/types.h"
#include "win32/errors.h"

// lpAppName NULL lists the sections, lpKeyName NULL the keys of a section, each ended by a NUL
// and the list by a second one. Too small a buffer gets a truncated answer: nSize - 1 for a
// value, nSize - 2 for a list.
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// A value that is missing or empty gives nDefault; otherwise its leading decimal number.
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
// The "key=value" lines of a section as a double-NUL list.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

// Creates the file, section and key as needed. lpString NULL deletes the key, lpKeyName NULL
// the section. Line breaks inside a name or value are written as blanks, so that a value can
// never add lines of its own to the file.
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);
// Replaces the section's lines with the "key=value" strings of the double-NUL list lpString;
// NULL deletes the section.
BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);
