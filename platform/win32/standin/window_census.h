// The windows this process has made and not yet destroyed, for leak checks of tests and
// benchmarks: not part of the Win32 API.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

namespace win32::census {

struct LiveWindow {
  HWND handle = nullptr;
  std::wstring className;
  DWORD threadId = 0;
};

// Every live window of this process (message-only ones too), in no particular order.
std::vector<LiveWindow> LiveWindows();

}  // namespace win32::census
