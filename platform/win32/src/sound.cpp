// PlaySoundW without a sound device: the file is checked as a WAVE file and nothing is heard.
#include "mmsystem.h"

#include <fstream>
#include <string>

#include "core.h"

BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hmod, DWORD fdwSound) {
  (void)hmod;
  if (!pszSound) return TRUE;  // stop: nothing is playing
  if (!(fdwSound & SND_FILENAME)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::ifstream file(win32::ToNativePath(pszSound), std::ios::binary);
  if (!file.is_open()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  char header[12] = {};
  if (!file.read(header, sizeof header) || std::string(header, 4) != "RIFF" ||
      std::string(header + 8, 4) != "WAVE") {
    SetLastError(ERROR_BAD_FORMAT);
    return FALSE;
  }
  return TRUE;
}
