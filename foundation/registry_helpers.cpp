/*
 * Reads and writes string values through registry handles that are opened and closed within one
 * call, so no registry state outlives it. The autostart switch builds on the writing helper when
 * turned on and deletes the value itself when turned off. Failures come back as false, without a
 * log entry.
 */
#include "foundation/registry_helpers.h"

#include <vector>

#include "foundation/file_helpers.h"

const wchar_t* const kAutoRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kAutoRunValue = L"agentdesk";

bool RegReadString(HKEY root, const std::wstring& key, const std::wstring& valueName, std::wstring& text) {
  text.clear();
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  // 512 bytes first; a longer value asks for the size it needs.
  std::vector<BYTE> data(512);
  DWORD type = REG_NONE;
  DWORD size = static_cast<DWORD>(data.size());
  LONG result = RegQueryValueExW(handle, valueName.c_str(), nullptr, &type, data.data(), &size);
  // When the buffer is too small, size now holds the bytes needed, say 1200, and a second call
  // fetches them. A value above 16 MiB (1 << 24), or one that grows between the two calls, keeps
  // its error and gives false.
  if (result == ERROR_MORE_DATA && size > 0 && size <= (1u << 24)) {
    data.resize(size);
    result = RegQueryValueExW(handle, valueName.c_str(), nullptr, &type, data.data(), &size);
  }
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > data.size()) {
    return false;
  }
  const size_t count = size / sizeof(wchar_t);
  text.assign(reinterpret_cast<const wchar_t*>(data.data()), count);
  // The stored NUL, when there is one, is not part of the text.
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.erase(end);
  return true;
}

bool RegWriteValue(HKEY root, const std::wstring& key, const std::wstring& valueName,
                   const std::wstring& text, DWORD type) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The size is in bytes and counts the ending NUL: a two-character text takes 3 units, which is 6
  // bytes where wchar_t has 2.
  const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  const LONG result = RegSetValueExW(handle, valueName.c_str(), 0, type,
                                     reinterpret_cast<const BYTE*>(text.c_str()), size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

bool SetAutoRun(bool on) {
  if (on) {
    // Quoted, so that a folder with blanks cannot be taken for another program.
    return RegWriteValue(HKEY_CURRENT_USER, kAutoRunKey, kAutoRunValue,
                         L"\"" + GetModulePath() + L"\" -autorun");
  }
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kAutoRunKey, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) {
    return true;  // no Run key: nothing to remove
  }
  const LONG result = RegDeleteValueW(handle, kAutoRunValue);
  RegCloseKey(handle);
  // A value that is already gone counts as removed, so switching off twice succeeds both times.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
