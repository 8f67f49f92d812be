// The customer-side extension library stand-in. A plug-in's version is its file version; here a
// plug-in may carry it in a file beside it ("<plug-in>.version"), else it is "1.0.0.0".
#include "vendor/Quorrel/Quorrel_api.h"

#include <string>

#include "windows.h"

namespace {

constexpr DWORD kMaxVersionBytes = 64;

int Answer(const std::wstring& text, wchar_t* buffer, int capacity) {
  if (buffer && capacity > 0) {
    size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    text.copy(buffer, n);
    buffer[n] = L'\0';
  }
  return static_cast<int>(text.size());
}

}  // namespace

extern "C" QUORREL_EXPORT int GetExtensionVersion(const wchar_t* path, wchar_t* buffer, int capacity) {
  if (!path || !*path) return -1;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  std::wstring version = L"1.0.0.0";
  HANDLE file = CreateFileW((std::wstring(path) + L".version").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    char bytes[kMaxVersionBytes];
    DWORD read = 0;
    if (ReadFile(file, bytes, sizeof bytes, &read, nullptr) && read > 0) {
      std::wstring text;
      for (DWORD i = 0; i < read && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == '.'); ++i) text += bytes[i];
      if (!text.empty()) version = text;
    }
    CloseHandle(file);
  }
  return Answer(version, buffer, capacity);
}
