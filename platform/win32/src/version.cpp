// The version of the system this layer stands in for.
#include "win32/kernel.h"

LONG RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(RTL_OSVERSIONINFOW)) return static_cast<LONG>(0xC000000DL);
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19045;
  info->dwPlatformId = 2;
  info->szCSDVersion[0] = 0;
  return 0;
}
