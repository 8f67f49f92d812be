// Checks of what a job names before anything is transferred.
#pragma once

#include <string>

// An object key the storage service and our folders can take: not empty, no backslash, no
// leading "/", and no "." or ".." segment. Letter case is kept as it is.
bool IsSafeObjectKey(const std::string& key);

// True when path (a UTF-8 Windows path) is absolute and, with "." and ".." segments resolved,
// lies inside folder (a Windows path with a trailing backslash). Letter case is ignored, as
// Windows ignores it in paths.
bool IsPathInsideFolder(const std::string& path, const std::wstring& folder);
