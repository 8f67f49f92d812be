// Calls on paths: folders, deleting, moving and copying, attributes, the current and temporary
// folders, the program's own path, disks and drives, environment variables.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/base/utf.h"
#include "files_internal.h"

namespace win32 {
namespace {

// Path calls here translate their arguments with NativeArgument, make the POSIX call and turn
// errno into a Windows error, which Fail stores while returning false so that a caller can leave
// in one statement. Copies, and moves between file systems, go through CopyFileContents, which
// builds a temporary file and renames it into place. RenameNoReplace serves both when an existing
// target must stay. Most calls that answer a string end in CopyOut, whose result tells whether the
// text fitted; GetModuleFileNameW cuts the text short instead.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The buffer rule of the calls that answer a string: the length without the NUL when it fits,
// else the size needed with the NUL.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
  // The comparison is strict to leave room for the NUL: five characters with size 5 leave the
  // buffer untouched and return 6, with size 6 they return 5.
  if (buffer && size > text.size()) {
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
  }
  return static_cast<DWORD>(text.size() + 1);
}

// The last error is already set when this returns false, so callers just return FALSE. A null path
// and one that translates to nothing get different errors.
bool NativeArgument(LPCWSTR path, std::string& native) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  native = ToNativePath(path);
  if (native.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return true;
}

// "/a/b/" gives "b". A bare name comes back whole, because npos + 1 is 0, and "/" gives an empty
// string.
std::string LastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.substr(p.find_last_of('/') + 1);
}

// rename() that fails with EEXIST instead of replacing, also where the file system lacks the flag.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean that the flag is not supported; any other, EEXIST included, is the
  // real answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st;
  // lstat rather than stat, so that a link with a missing target still counts as existing.
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies from into a new file beside to and renames it into place, so that a failed copy leaves
// an existing target as it was.
bool CopyFileContents(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(FileError(errno, from));
  struct stat source;
  // Opening a folder for reading succeeds, so folders have to be refused here.
  if (fstat(in, &source) != 0 || S_ISDIR(source.st_mode)) {
    close(in);
    return Fail(ERROR_ACCESS_DENIED);
  }
  struct stat target;
  if (stat(to.c_str(), &target) == 0) {
    DWORD error = 0;
    // This test comes first, so copying a file onto itself with failIfExists reports that it
    // exists. Otherwise equal device and inode numbers show that both paths lead to one file, even
    // through a link.
    if (failIfExists) error = ERROR_FILE_EXISTS;
    else if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) error = ERROR_SHARING_VIOLATION;
    else if (S_ISDIR(target.st_mode)) error = ERROR_ACCESS_DENIED;
    if (error) {
      close(in);
      return Fail(error);
    }
  }
  RemoveStaleTempSiblings(to);
  std::string temp = TempSibling(to);
  // O_EXCL makes the open fail if the name is already taken, so no other file is written over. The
  // permission bits come from the source, less the umask.
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, source.st_mode & 0777);
  if (out < 0) {
    DWORD error = FileError(errno, to);
    close(in);
    return Fail(error);
  }
  char buffer[65536];
  int failure = 0;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) failure = errno;
      break;
    }
    // write may take less than it was given: if it takes 40000 of 65536 bytes, the next round
    // writes the other 25536.
    for (ssize_t done = 0; done < n && !failure;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) failure = errno;
      else done += w;
    }
    if (failure) break;
  }
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  // This has to follow the last write, which would set the modification time again. A failure here
  // does not fail the copy.
  futimens(out, times);  // a copy keeps the last write time, as on Windows
  close(in);
  // Some file systems report a write error only at close, so the result is checked before the
  // rename. An earlier failure is kept as the one to report.
  if (close(out) != 0 && !failure) failure = errno;
  if (!failure) {
    // Until this rename the target is untouched. The no-replace form also catches a target that
    // appeared after the check above.
    failure = failIfExists ? RenameNoReplace(temp, to) : (rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno);
  }
  if (failure) {
    unlink(temp.c_str());
    return Fail(failure == EEXIST ? ERROR_FILE_EXISTS : FileError(failure, to));
  }
  return true;
}

// Carries the wanted handle into the dl_iterate_phdr callback and the answer back out through its
// void pointer.
struct ModuleSearch {
  void* module;
  std::string path;
  bool found = false;
};

// Module handles are the loader's handles, which glibc makes the objects' link maps. The handle
// is only compared with the maps, never followed, and the maps are walked under the loader's
// lock (held while dl_iterate_phdr calls back), so a stale or foreign handle is merely unknown.
int SearchLinkMaps(struct dl_phdr_info*, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  // The program's own handle gives a way into the chain of maps; it is opened once and kept. From
  // there the walk goes back to the head, so that the whole chain is searched.
  static void* program = dlopen(nullptr, RTLD_NOW);
  struct link_map* map = nullptr;
  if (!program || dlinfo(program, RTLD_DI_LINKMAP, &map) != 0) return 1;
  while (map && map->l_prev) map = map->l_prev;
  for (; map; map = map->l_next) {
    // The program's own map has an empty name and is passed over here; ModuleFile answers for the
    // program before it searches.
    if (map == search->module && map->l_name && map->l_name[0]) {
      search->path = map->l_name;
      search->found = true;
      break;
    }
  }
  return 1;  // one pass over the chain is enough
}

std::string ProgramFile() {
  char exe[PATH_MAX];
  // readlink writes no NUL, so the string is built from the returned length. A failure gives an
  // empty string, which ModuleFile turns into false.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool ModuleFile(HMODULE module, std::string& path) {
  static void* program = dlopen(nullptr, RTLD_NOW);
  if (!module || module == program) {
    path = ProgramFile();
    return !path.empty();
  }
  ModuleSearch search{module, std::string()};
  dl_iterate_phdr(SearchLinkMaps, &search);
  path = search.path;
  return search.found;
}

}  // namespace win32

using win32::Fail;

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
  std::string path;
  if (!win32::NativeArgument(lpPathName, path)) return FALSE;
  // A user's folders are the user's alone, as the programs' folders under a Windows profile are.
  if (mkdir(path.c_str(), 0700) != 0) {
    // For mkdir a missing entry is normally the parent folder, so ENOENT is mapped here and not
    // left to FileError, which could answer that the file was not found.
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::FileError(errno, path));
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  std::string path;
  if (!win32::NativeArgument(lpPathName, path)) return FALSE;
  if (rmdir(path.c_str()) != 0) {
    // POSIX lets rmdir report a folder that is not empty with either error.
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    struct stat st;
    // ENOTDIR has two causes. If stat succeeds, the path itself is something other than a folder;
    // if not, a component on the way to it is.
    if (errno == ENOTDIR && stat(path.c_str(), &st) == 0) return Fail(ERROR_DIRECTORY);
    return Fail(win32::FileError(errno, path));
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  std::string path;
  if (!win32::NativeArgument(lpFileName, path)) return FALSE;
  if (unlink(path.c_str()) != 0) return Fail(win32::FileError(errno, path));
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  std::string from, to;
  if (!win32::NativeArgument(lpExistingFileName, from)) return FALSE;
  if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);  // deleting at reboot is not offered
  if (!win32::NativeArgument(lpNewFileName, to)) return FALSE;
  const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat source;
  // Checking the source first gives a missing source its own error, since later rename errors are
  // reported against the target. lstat accepts a link with a missing target, as rename moves the
  // link itself.
  if (lstat(from.c_str(), &source) != 0) return Fail(win32::FileError(errno, from));

  int err = replace ? (rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : win32::RenameNoReplace(from, to);
  if (err == 0) return TRUE;
  // Without replace, a target folder with entries just means that the name is taken; with replace,
  // the same errno becomes access denied below.
  if (err == EEXIST || (err == ENOTEMPTY && !replace)) return Fail(ERROR_ALREADY_EXISTS);
  if (err == EXDEV) {
    // Rename cannot cross file systems. Only a file can be copied instead, and only if the caller
    // allows it.
    if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(source.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (!win32::CopyFileContents(from, to, !replace)) {
      // A copy and a move report an existing target with different codes, so the copy's code is
      // changed here.
      if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // The source goes only once the copy is in place. If it cannot be removed, both files remain
    // and the call fails.
    if (unlink(from.c_str()) != 0) return Fail(win32::FileError(errno, from));
    return TRUE;
  }
  if (err == EISDIR || err == ENOTEMPTY) return Fail(ERROR_ACCESS_DENIED);
  return Fail(win32::FileError(err, to));
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  std::string from, to;
  if (!win32::NativeArgument(lpExistingFileName, from) || !win32::NativeArgument(lpNewFileName, to)) return FALSE;
  return win32::CopyFileContents(from, to, bFailIfExists != FALSE);
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return Fail(ERROR_INVALID_PARAMETER);
  std::string path;
  if (!win32::NativeArgument(lpFileName, path)) return FALSE;
  struct stat st;
  // stat follows links, so a link whose target is missing fails here, although a folder search
  // still lists it.
  if (stat(path.c_str(), &st) != 0) return Fail(win32::FileError(errno, path));
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  *data = WIN32_FILE_ATTRIBUTE_DATA{};
  data->dwFileAttributes = win32::AttributesOf(st, win32::LastComponent(path));
  // A symbolic link reports what it points to, marked as a link as Windows marks its links.
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  data->ftCreationTime = win32::FileTimeFromTimespec(st.st_mtim);
  data->ftLastAccessTime = win32::FileTimeFromTimespec(st.st_atim);
  data->ftLastWriteTime = win32::FileTimeFromTimespec(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(lpFileName, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
  return data.dwFileAttributes;
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
  std::string path;
  if (!win32::NativeArgument(lpPathName, path)) return FALSE;
  // The current folder belongs to the process, so this changes how relative paths resolve in every
  // thread.
  if (chdir(path.c_str()) != 0) {
    struct stat st;
    if (errno == ENOTDIR && stat(path.c_str(), &st) == 0) return Fail(ERROR_DIRECTORY);
    return Fail(win32::FileError(errno, path));
  }
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  // With a null buffer glibc allocates one of the right size, which has to be freed below.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    SetLastError(win32::ErrorFromErrno(errno));
    return 0;
  }
  std::wstring path = win32::ToWindowsPath(cwd);
  std::free(cwd);
  return win32::CopyOut(path, lpBuffer, nBufferLength);
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string folder = (tmp && *tmp) ? tmp : "/tmp";
  std::wstring path = win32::ToWindowsPath(folder);
  // Callers append a file name directly, so the result has to end in a backslash.
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return win32::CopyOut(path, lpBuffer, nBufferLength);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string native;
  if (!win32::ModuleFile(hModule, native)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::wstring path = win32::ToWindowsPath(native);
  // A size of 0 must be turned away before nSize - 1 is used below, where it would wrap round.
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path of 10 characters with nSize 10 is cut to 9 and a NUL, and returns 10. A path that fits
  // returns less than nSize, which is how callers tell the two apart.
  if (path.size() >= nSize) {
    path.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  path.copy(lpFilename, path.size());
  lpFilename[path.size()] = L'\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  // A null folder asks about the disk of the current folder.
  std::string path = ".";
  if (lpDirectoryName && !win32::NativeArgument(lpDirectoryName, path)) return FALSE;
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return Fail(win32::FileError(errno, path));
  // The block counts are in units of f_frsize; f_bsize is used only where that is zero.
  const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users and f_bfree counts them, so this
  // figure can be the smaller one.
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = static_cast<uint64_t>(fs.f_bavail) * unit;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = static_cast<uint64_t>(fs.f_blocks) * unit;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = static_cast<uint64_t>(fs.f_bfree) * unit;
  return TRUE;
}

DWORD GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::wstring list;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    std::wstring drive = std::wstring(1, letter) + L":\\";
    struct stat st;
    // C is listed without a check, so the list is never empty; other letters need an existing
    // folder behind them.
    if (letter == L'C' || (stat(win32::ToNativePath(drive).c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      list += drive;
      // Each drive takes four characters with its NUL. C and D make 8, so a buffer of 9 is filled
      // and returns 8, while a smaller one returns 9.
      list += L'\0';
    }
  }
  // list already ends with one NUL; the buffer needs room for the second.
  if (lpBuffer && nBufferLength > list.size()) {
    list.copy(lpBuffer, list.size());
    lpBuffer[list.size()] = L'\0';
    return static_cast<DWORD>(list.size());
  }
  return static_cast<DWORD>(list.size() + 1);
}

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  if (!lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* value = std::getenv(utf::Utf8FromWide(lpName).c_str());
  if (!value) {
    // This error is what tells an unset variable from an empty one when the call returns 0.
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);  // an empty value answers 0 too
  return win32::CopyOut(utf::WideFromUtf8(value), lpBuffer, nSize);
}
