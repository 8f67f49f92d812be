// The updater library stand-in: offers the version named in its settings and records the start
// of an update in "Velmora.log" beside them; it replaces no files.
#include "vendor/Velmora/Velmora_api.h"

#include <string>

namespace {

// "5.0.2.0" as comparable parts; false for anything that is no dotted number.
bool ParseVersion(const std::wstring& text, unsigned long long (&parts)[4]) {
  // Four parts, each at most nine digits, so value cannot overflow. Missing trailing parts count
  // as zero: "5.1" becomes 5, 1, 0, 0. A false return may leave parts half filled.
  unsigned long long value = 0;
  int part = 0, digits = 0;
  // The added dot closes the last part through the same branch as the others. It also makes an
  // empty text or a trailing dot fail, because a dot with no digits before it is refused.
  for (wchar_t c : text + L".") {
    if (c >= L'0' && c <= L'9' && digits < 9) {
      value = value * 10 + static_cast<unsigned>(c - L'0');
      ++digits;
    } else if (c == L'.' && digits > 0 && part < 4) {
      parts[part++] = value;
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  while (part < 4) parts[part++] = 0;
  return true;
}

// The folder is joined to the file name as it is, so it must end with a backslash. A missing file
// or key gives an empty string.
std::wstring OfferedVersion(const wchar_t* folder) {
  wchar_t text[64] = {0};
  GetPrivateProfileStringW(L"Update", L"version", L"", text, 64, (std::wstring(folder) + L"Velmora.ini").c_str());
  return text;
}

}  // namespace

extern "C" {

VELMORA_EXPORT int VelmoraCheckUpdate(const wchar_t* programFolder, const wchar_t* currentVersion,
                                      wchar_t* newVersion, int capacity) {
  if (!programFolder || !currentVersion) return VELMORA_ERROR;
  const std::wstring offered = OfferedVersion(programFolder);
  if (offered.empty()) return VELMORA_NO_UPDATE;
  unsigned long long have[4], offer[4];
  if (!ParseVersion(currentVersion, have) || !ParseVersion(offered, offer)) return VELMORA_ERROR;
  bool newer = false;
  for (int i = 0; i < 4 && !newer; ++i) {
    if (offer[i] != have[i]) {
      if (offer[i] < have[i]) return VELMORA_NO_UPDATE;
      newer = true;
    }
  }
  if (!newer) return VELMORA_NO_UPDATE;
  if (newVersion && capacity > 0) {
    // Cut to capacity - 1 characters to leave room for the NUL.
    size_t n = std::min(offered.size(), static_cast<size_t>(capacity - 1));
    offered.copy(newVersion, n);
    newVersion[n] = L'\0';
  }
  return VELMORA_UPDATE_AVAILABLE;
}

VELMORA_EXPORT int VelmoraStartUpdate(const wchar_t* programFolder, HWND) {
  if (!programFolder) return VELMORA_ERROR;
  const std::wstring offered = OfferedVersion(programFolder);
  unsigned long long parts[4];
  if (offered.empty() || !ParseVersion(offered, parts)) return VELMORA_ERROR;
  HANDLE log = CreateFileW((std::wstring(programFolder) + L"Velmora.log").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return VELMORA_ERROR;
  std::string line = "update to ";
  // The narrowing loses nothing, since ParseVersion has let through only digits and dots.
  for (wchar_t c : offered) line += static_cast<char>(c);
  line += " started\r\n";
  DWORD written = 0;
  BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(log);
  return ok ? 0 : VELMORA_ERROR;
}

}  // extern "C"
