// settingset: writes one setting of the programs as an installer or an earlier run of the
// program would have left it, so that the demo can set up a run.
//
//   settingset reg KEY NAME VALUE                  a string value under HKEY_LOCAL_MACHINE\KEY
//   settingset ini FILE SECTION KEY VALUE [--enciphered]
//                                                  an entry of an ini file (a Windows path), the
//                                                  value stored enciphered as the program keeps
//                                                  a saved password
// Texts are UTF-8. Exit codes: 0 written, 1 the write failed, 2 bad arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/CZTConfigIni.h"
#include "windows.h"

namespace {

std::wstring Wide(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  wide.resize(wide.size() - 1);
  return wide;
}

int Usage() {
  std::fprintf(stderr,
               "usage: settingset reg KEY NAME VALUE\n"
               "       settingset ini FILE SECTION KEY VALUE [--enciphered]\n");
  return 2;
}

int WriteRegistry(const char* keyName, const char* name, const char* value) {
  const std::wstring key = Wide(keyName), wideName = Wide(name), wideValue = Wide(value);
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    std::fprintf(stderr, "settingset: the key %s cannot be made\n", keyName);
    return 1;
  }
  const LONG result =
      RegSetValueExW(handle, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wideValue.c_str()),
                     static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) {
    std::fprintf(stderr, "settingset: %s cannot be written\n", name);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "reg") == 0) return WriteRegistry(argv[2], argv[3], argv[4]);
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "ini") == 0) {
    const bool enciphered = argc == 7;
    if (enciphered && std::strcmp(argv[6], "--enciphered") != 0) return Usage();
    const CZTConfigIni ini(Wide(argv[2]));
    const std::wstring section = Wide(argv[3]), key = Wide(argv[4]), value = Wide(argv[5]);
    const bool written = enciphered ? ini.WriteEncryptedString(section, key, value) : ini.WriteString(section, key, value);
    if (!written) {
      std::fprintf(stderr, "settingset: %s cannot be written into %s\n", argv[4], argv[2]);
      return 1;
    }
    return 0;
  }
  return Usage();
}
