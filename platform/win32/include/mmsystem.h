// Sounds. Included on its own, as on Windows.
#pragma once

#include "win32/types.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_PURGE 0x0040u
#define SND_FILENAME 0x00020000u

// There is no sound output here: a sound "plays" when its file is a readable RIFF WAVE file, and
// stops at once. pszSound NULL stops whatever plays. Only SND_FILENAME sounds are supported.
BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hmod, DWORD fdwSound);
