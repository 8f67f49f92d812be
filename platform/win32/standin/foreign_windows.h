// Windows of another process placed inside a window of this one (a child whose parent belongs to
// another process, as a browser host places its pages): not part of the Win32 API. On Windows
// the desktop composes them; here the owning process publishes each such child's place,
// visibility and last drawn pixels, and the process that draws its parent reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

namespace win32::foreign {

struct ChildPicture {
  HWND window = nullptr;
  RECT rect{0, 0, 0, 0};  // in the parent's client coordinates
  bool visible = false;
  int width = 0, height = 0;      // of the pixels
  std::vector<uint32_t> pixels;   // 0x00RRGGBB, rows top down
};

// The live children of other processes that the parent window holds, in no particular order.
std::vector<ChildPicture> ReadChildren(HWND parent);

// Reads one published record; false when it is not one (exposed for the fuzz target).
bool DecodeChild(const std::string& bytes, ChildPicture* child);

}  // namespace win32::foreign
