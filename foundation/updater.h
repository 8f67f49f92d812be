// The binding of the updater library "Velmora.dll": the question at start-up and the manual
// update check of the menu.
#pragma once

#include <string>

#include "windows.h"

enum class ZTUpdateAnswer { kNoUpdate, kUpdate, kUnavailable };

// Asks the updater whether a version newer than currentVersion is on offer; kUnavailable when
// the library, its export or its answer is missing.
ZTUpdateAnswer AskForUpdate(const std::wstring& currentVersion, std::wstring& offeredVersion);
// Starts the update; the program ends after true so that its files can be replaced.
bool StartUpdate(HWND parent);
// The manual check on a thread of its own, one at a time (false while one runs): when an update
// is on offer it is started with window as the parent of the updater's messages.
bool StartUpdateCheckThread(HWND window);
