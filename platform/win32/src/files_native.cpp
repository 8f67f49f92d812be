// Native paths for code that bypasses the layer.
#include <cstring>

#include "core.h"
#include "platform/win32/standin/native_path.h"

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
  if (buffer == nullptr || native.size() + 1 > size) return static_cast<DWORD>(native.size() + 1);
  std::memcpy(buffer, native.c_str(), native.size() + 1);
  return static_cast<DWORD>(native.size());
}
