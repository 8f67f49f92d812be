// FindFirstFileW and friends: a snapshot of the folder's names, filtered by the pattern.
#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "platform/base/utf.h"
#include "files_internal.h"
#include "text_internal.h"

namespace win32 {
namespace {

// A search reads its folder once, keeps the names that match and then hands them out one at a
// time. FindFirstFileW splits the path into folder and pattern, fills names and returns a handle
// to the object, and FindNextFileW carries on from the index in next. Both go through FillNext and
// Fill, so an entry's attributes are looked up only when it is handed out. Entries created after
// the first call are not seen, and ones deleted since are skipped.
class FindObject : public KernelObject {
 public:
  std::string folder;  // native, with a trailing slash
  std::vector<std::string> names;
  size_t next = 0;
};

// "*" matches any run, "?" any one character, both without regard to case.
bool Matches(const std::wstring& pattern, const std::wstring& name) {
  // starP and starN remember the last "*" and where its run ends, so a mismatch lengthens that run
  // by one and tries again. With "a*b" and "acb" the run starts empty at "c", which is not "b", so
  // it takes in "c" and then "b" matches.
  size_t p = 0, n = 0, starP = std::wstring::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::wstring::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// Fills data for folder + name; false when the entry went away or its name does not fit.
bool Fill(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  std::wstring wide = utf::WideFromUtf8(name);
  // The name needs room for its NUL as well, so a length of MAX_PATH is already too long.
  if (wide.size() >= MAX_PATH) return false;
  std::string full = folder + name;
  struct stat st;
  // stat fails on a link whose target is gone; lstat then describes the link itself, so it is
  // still listed.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = AttributesOf(st, name);
  data->ftCreationTime = FileTimeFromTimespec(st.st_mtim);
  data->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  data->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // 5 GiB is split into high 1 and low 1073741824. Folders keep the zeros set above.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  wide.copy(data->cFileName, wide.size());
  data->cFileName[wide.size()] = L'\0';
  return true;
}

bool FillNext(FindObject& find, WIN32_FIND_DATAW* data) {
  while (find.next < find.names.size()) {
    // next moves on even when Fill fails, so a vanished entry is passed over once and not tried
    // again.
    if (Fill(find.folder, find.names[find.next++], data)) return true;
  }
  return false;
}

}  // namespace
}  // namespace win32

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring path = lpFileName;
  std::wstring::size_type slash = path.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  // A path that ends in a slash leaves an empty pattern, which matches no name.
  std::wstring pattern = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (pattern == L"*.*") pattern = L"*";  // Windows lets "*.*" match names without a dot too
  const bool driveRoot = folder.size() == 3 && folder[1] == L':';

  auto find = std::make_shared<win32::FindObject>();
  find->folder = folder.empty() ? std::string("./") : win32::ToNativePath(folder);
  if (find->folder.back() != '/') find->folder += '/';
  DIR* dir = opendir(find->folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (driveRoot && (name == "." || name == "..")) continue;
    if (win32::Matches(pattern, utf::WideFromUtf8(name))) find->names.push_back(name);
  }
  closedir(dir);
  // The handle is made only after an entry was filled, so a failed search leaves the caller
  // nothing to close.
  if (!win32::FillNext(*find, lpFindFileData)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return win32::AddHandle(std::move(find));
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto find = win32::HandleAs<win32::FindObject>(hFindFile);
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!win32::FillNext(*find, lpFindFileData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // The type is checked first, so that a handle of another kind is not removed from the table
  // here.
  if (!win32::HandleAs<win32::FindObject>(hFindFile) || !win32::RemoveHandle(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
