/*
 * Answers questions about a path and changes the file system through Win32 calls made at the
 * moment of each query. Existence, type, size and time all come from getFileInfo, which reads the
 * directory entry without opening the file. The two listing methods first gather all names in a
 * vector and then share deliver, which either counts them or fills the caller's array.
 */
#include "viewer/core/File.h"

#include <vector>

namespace {

// No system box may ask the user about a missing disk while the viewer looks at paths.
class QuietErrors {
 public:
  // SetErrorMode returns the mode it replaces; the destructor puts that mode back on every way out
  // of the scope.
  QuietErrors() : m_previous(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~QuietErrors() { SetErrorMode(m_previous); }

 private:
  UINT m_previous;
};

bool isDotEntry(const wchar_t* name) {
  return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// Fills or counts from a list of names; with an array, never past its size.
void deliver(const std::vector<std::wstring>& found, StringStorage* names, uint32_t* count) {
  // Without an array only the count is wanted, so a caller can ask first and then allocate.
  if (!names) {
    *count = static_cast<uint32_t>(found.size());
    return;
  }
  // On entry *count is the room in the array. With room for 2 and 3 names found, two are stored,
  // the third is dropped and *count becomes 2.
  uint32_t room = *count;
  uint32_t filled = 0;
  for (const std::wstring& name : found) {
    if (filled == room) break;
    names[filled++].setString(name.c_str());
  }
  *count = filled;
}

}  // namespace

File::File(const wchar_t* path) : m_path(path) {}

File::File(const wchar_t* parent, const wchar_t* child) : m_path(parent) {
  if (!m_path.endsWith(L'\\')) m_path.appendChar(L'\\');
  m_path.appendString(child);
}

File::~File() = default;

void File::getName(StringStorage* out) const {
  // For "C:\logs\a.txt" the last backslash is at index 7, so the name starts at 8.
  size_t slash = m_path.findLast(L'\\');
  if (slash == StringStorage::npos) {
    *out = m_path;
    return;
  }
  m_path.getSubstring(slash + 1, m_path.getLength(), out);
}

bool File::getFileInfo(WIN32_FIND_DATAW* findData) const {
  QuietErrors quiet;
  HANDLE find = FindFirstFileW(m_path.getString(), findData);
  if (find == INVALID_HANDLE_VALUE) return false;
  // Only the first match is needed; the search handle must be closed or it would leak with each
  // query.
  FindClose(find);
  return true;
}

bool File::exists() const {
  WIN32_FIND_DATAW data;
  return getFileInfo(&data);
}

bool File::isDirectory() const {
  WIN32_FIND_DATAW data;
  return getFileInfo(&data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool File::isFile() const {
  WIN32_FIND_DATAW data;
  return getFileInfo(&data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int64_t File::length() const {
  WIN32_FIND_DATAW data;
  // A missing path gives 0, just as an empty file does; exists() tells them apart.
  if (!getFileInfo(&data)) return 0;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32. High
  // 1 and low 5 give 4294967301.
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int64_t File::lastModified() const {
  WIN32_FIND_DATAW data;
  if (!getFileInfo(&data)) return 0;
  return DateTime(data.ftLastWriteTime).getTime();
}

bool File::list(StringStorage* names, uint32_t* count) const {
  StringStorage pattern(m_path);
  // "C:\logs" becomes "C:\logs\*". For a bare drive the backslash matters: "C:*" would search the
  // drive's current folder, "C:\*" its root.
  if (!pattern.endsWith(L'\\')) pattern.appendChar(L'\\');
  pattern.appendChar(L'*');
  std::vector<std::wstring> found;
  {
    QuietErrors quiet;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.getString(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      // An empty folder is still a folder.
      if (GetLastError() != ERROR_FILE_NOT_FOUND || !isDirectory()) return false;
    } else {
      do {
        if (!isDotEntry(data.cFileName)) found.push_back(data.cFileName);
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  }
  deliver(found, names, count);
  return true;
}

bool File::listRoots(StringStorage* names, uint32_t* count) {
  // With no buffer the call returns the size it needs. The two extra zeros ensure that the loop
  // below meets an empty string at the end.
  DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  std::vector<wchar_t> buffer(needed + 2, L'\0');
  DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A length above the buffer size means that the list grew between the two calls and was not
  // copied.
  if (length == 0 || length > buffer.size()) return false;
  std::vector<std::wstring> found;
  // The roots lie one after another, each with its own terminator. From "C:\" the pointer moves 3
  // + 1 = 4 characters to the next one; an empty string ends the list.
  for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1) {
    std::wstring root(p);
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    found.push_back(root);
  }
  deliver(found, names, count);
  return true;
}

bool File::mkdir() const { return CreateDirectoryW(m_path.getString(), nullptr) != FALSE; }

bool File::createNewFile() const {
  // CREATE_NEW fails when the file exists, so true means that this very call created it. A
  // separate exists() test would leave a gap for another process.
  HANDLE file = CreateFileW(m_path.getString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool File::remove() const {
  WIN32_FIND_DATAW data;
  if (!getFileInfo(&data)) return false;
  // Folders and files need different calls. RemoveDirectoryW takes only an empty folder, so the
  // caller must remove its contents first.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(m_path.getString()) != FALSE;
  return DeleteFileW(m_path.getString()) != FALSE;
}

bool File::renameTo(const wchar_t* newPath) const { return MoveFileW(m_path.getString(), newPath) != FALSE; }

bool File::setLastModified(int64_t timeMs) const {
  // Setting the time needs a handle with write access. Share mode 0 makes the open fail while
  // another handle to the file is open, and a folder cannot be opened this way; both return false.
  HANDLE file = CreateFileW(m_path.getString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME ft;
  DateTime(timeMs).toFileTime(&ft);
  // The null arguments leave the creation and last-access times as they are.
  BOOL ok = SetFileTime(file, nullptr, nullptr, &ft);
  CloseHandle(file);
  return ok != FALSE;
}
