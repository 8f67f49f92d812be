// Native paths for code that bypasses the layer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core.h"
#include "files_internal.h"
#include "platform/win32/standin/native_path.h"

// Gives callers the native form of a Windows path, and narrows a file's mode to its owner. Both
// functions translate with ToNativePath and treat an empty result as an invalid parameter.
DWORD GetNativePathA(LPCWSTR windowsPath, LPSTR buffer, DWORD size) {
  if (windowsPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string native = win32::ToNativePath(windowsPath);
  if (native.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The size asked for counts the NUL: "/tmp/a" in a buffer of 6 writes nothing and returns 7, in
  // one of 7 it returns 6.
  if (buffer == nullptr || native.size() + 1 > size) return static_cast<DWORD>(native.size() + 1);
  std::memcpy(buffer, native.c_str(), native.size() + 1);
  return static_cast<DWORD>(native.size());
}

BOOL RestrictToOwnerW(LPCWSTR path, BOOL* wasWider) {
  if (wasWider) *wasWider = FALSE;
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string native = win32::ToNativePath(path);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) {
    SetLastError(native.empty() ? ERROR_INVALID_PARAMETER : win32::FileError(errno, native));
    return FALSE;
  }
  if (st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((st.st_mode & 077) == 0) return TRUE;
  // The mask drops group and other bits but keeps the owner's and the special ones: 0644 becomes
  // 0600.
  if (chmod(native.c_str(), st.st_mode & 07700) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return FALSE;
  }
  if (wasWider) *wasWider = TRUE;
  return TRUE;
}
