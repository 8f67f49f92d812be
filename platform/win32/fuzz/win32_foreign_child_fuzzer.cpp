// The published record of a child window of another process, as the drawing process reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/standin/foreign_windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  win32::foreign::ChildPicture child;
  if (win32::foreign::DecodeChild(std::string(reinterpret_cast<const char*>(data), size), &child)) {
    if (child.pixels.size() != static_cast<size_t>(child.width) * static_cast<size_t>(child.height)) __builtin_trap();
  }
  return 0;
}
