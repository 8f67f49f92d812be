// What the panes of the file-transfer window show and how they walk: the size and time columns
// of a row, the order of rows, and the parent and child paths of both computers ("C:\dir" on the
// agent's, where the empty path lists the drives; "/dir" on the customer's, whose root is "/").
#pragma once

#include <string>
#include <vector>

#include "viewer/core/FileInfo.h"

// "<Folder>"; up to 1024 bytes "%ld B"; up to 1 MiB "%4.2f KB"; beyond "%4.2f MB".
std::wstring fileSizeColumn(const FileInfo& entry);
// Empty for a folder; the modification time as a local date and time for a file.
std::wstring fileTimeColumn(const FileInfo& entry);
// Folders first, then files, each in the order given.
std::vector<const FileInfo*> paneOrder(const FileInfo* entries, size_t count);

std::wstring localParentPath(const std::wstring& path);
std::wstring remoteParentPath(const std::wstring& path);
std::wstring localChildPath(const std::wstring& folder, const std::wstring& name);
std::wstring remoteChildPath(const std::wstring& folder, const std::wstring& name);
