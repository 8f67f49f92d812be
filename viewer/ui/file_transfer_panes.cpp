/*
 * Turns directory entries into the text and order of a pane's rows, and steps paths up and down
 * for both computers. The functions keep no state; the local ones split at a backslash and the
 * remote ones at a slash.
 */
#include "viewer/ui/file_transfer_panes.h"

#include <cwchar>

#include "viewer/core/DateTime.h"

std::wstring fileSizeColumn(const FileInfo& entry) {
  if (entry.isDirectory()) return L"<Folder>";
  const uint64_t size = entry.getSize();
  wchar_t text[64];
  // Both limits are inclusive: 1024 gives "1024 B", 1025 gives "1.00 KB" and 1048576 gives
  // "1024.00 KB".
  if (size <= 1024) {
    std::swprintf(text, 64, L"%ld B", static_cast<long>(size));
  } else if (size <= 1048576) {
    std::swprintf(text, 64, L"%4.2f KB", static_cast<double>(size) / 1024);
  } else {
    std::swprintf(text, 64, L"%4.2f MB", static_cast<double>(size) / 1048576);
  }
  return text;
}

std::wstring fileTimeColumn(const FileInfo& entry) {
  if (entry.isDirectory()) return L"";
  StringStorage text;
  DateTime(static_cast<int64_t>(entry.lastModified())).toString(&text);
  return text.getString();
}

// The rows point into entries, so that array must outlive them and stay unchanged.
std::vector<const FileInfo*> paneOrder(const FileInfo* entries, size_t count) {
  std::vector<const FileInfo*> rows;
  for (int folders = 1; folders >= 0; --folders) {
    for (size_t i = 0; i < count; ++i) {
      if (entries[i].isDirectory() == (folders == 1)) rows.push_back(&entries[i]);
    }
  }
  return rows;
}

std::wstring localParentPath(const std::wstring& path) {
  size_t last = path.rfind(L'\\');
  return last == std::wstring::npos ? L"" : path.substr(0, last);
}

std::wstring remoteParentPath(const std::wstring& path) {
  size_t last = path.rfind(L'/');
  // A slash at position 0 is the root itself: "/dir" gives "/", where substr would give an empty
  // path.
  return last == std::wstring::npos || last == 0 ? L"/" : path.substr(0, last);
}

std::wstring localChildPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

std::wstring remoteChildPath(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}
