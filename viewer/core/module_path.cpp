/*
 * Finds the program's path by retrying with a larger buffer until it fits, and derives the folder
 * by cutting at the last backslash.
 */
#include "viewer/core/module_path.h"

#include <vector>

#include "windows.h"

bool getCurrentModulePath(StringStorage* out) {
  std::vector<wchar_t> buffer(MAX_PATH);
  // A path deeper than any real one means the call is not making progress; stop there.
  while (buffer.size() <= 32768 + 128) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return false;
    // A cut-off path fills the whole buffer, so its length is not below the size.
    if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      out->setString(buffer.data());
      return true;
    }
    buffer.resize(buffer.size() + 128);
  }
  return false;
}

bool getCurrentModuleFolderPath(StringStorage* out) {
  StringStorage path;
  if (!getCurrentModulePath(&path)) return false;
  size_t slash = path.findLast(L'\\');
  if (slash == StringStorage::npos) return false;
  path.getSubstring(0, slash - 1, out);
  // With the slash at 0, slash - 1 wraps around, so the result is replaced by an empty text.
  if (slash == 0) out->setString(L"");
  return true;
}
