// Reading and writing string values of the registry, and the program's Run-key entry.
#pragma once

#include <string>

#include "windows.h"

// A string value (REG_SZ or REG_EXPAND_SZ) of root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER).
// False, with an empty text, when the key or value is missing or holds no string.
bool RegReadString(HKEY root, const std::wstring& key, const std::wstring& valueName, std::wstring& text);
// Writes a string-typed value (REG_SZ or REG_EXPAND_SZ), creating the key when needed.
bool RegWriteValue(HKEY root, const std::wstring& key, const std::wstring& valueName,
                   const std::wstring& text, DWORD type = REG_SZ);

// The current user's Run key, and the value under which the program starts itself there.
extern const wchar_t* const kAutoRunKey;
extern const wchar_t* const kAutoRunValue;
// Adds (true) or removes (false) the program's value in the Run key: the quoted program path
// followed by " -autorun".
bool SetAutoRun(bool on);
