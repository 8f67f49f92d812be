// regset: writes one string value under HKEY_LOCAL_MACHINE, as an installer would, so that the
// demo can give a helper program its settings.
//
//   regset KEY NAME VALUE        (KEY like Software\zanthe\vmt\cloudcourier; UTF-8 texts)
//
// Exit codes: 0 written, 1 the registry refused, 2 bad arguments.
#include <cstdio>
#include <string>

#include "windows.h"

namespace {

std::wstring Wide(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  wide.resize(wide.size() - 1);
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: regset KEY NAME VALUE\n");
    return 2;
  }
  const std::wstring key = Wide(argv[1]), name = Wide(argv[2]), value = Wide(argv[3]);
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    std::fprintf(stderr, "regset: the key %s cannot be made\n", argv[1]);
    return 1;
  }
  const LONG result = RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) {
    std::fprintf(stderr, "regset: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
