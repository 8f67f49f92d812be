// Where an automatic recording of a session goes.
#pragma once
#include "viewer/core/StringStorage.h"
#include "windows.h"

// The title with path separators, "..", ":" and control characters removed, so that a peer's
// display name can only ever name a file inside the recording folder.
StringStorage safeRecordingTitle(const wchar_t* title);

// folder + "\" (unless it ends with one) + "YYYYMMDDhhmmss-<safe title>.fbs" at the given local time.
StringStorage autoRecordingPath(const wchar_t* folder, const wchar_t* title, const SYSTEMTIME& localTime);
