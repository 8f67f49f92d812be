// What a headless window shows, read back from its surface after a paint.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "windows.h"

namespace viewer_test {

// The window's top-left width x height pixels as 0x00RRGGBB, after a WM_PAINT.
inline std::vector<uint32_t> Shown(HWND window, int width, int height) {
  SendMessageW(window, WM_PAINT, 0, 0);
  HDC dc = GetDC(window);
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
  int surfaceWidth = info.bmiHeader.biWidth, surfaceHeight = std::abs(info.bmiHeader.biHeight);
  std::vector<uint32_t> all(static_cast<size_t>(surfaceWidth) * surfaceHeight);
  info.bmiHeader.biHeight = -surfaceHeight;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(surfaceHeight), all.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  std::vector<uint32_t> shown;
  for (int y = 0; y < height && y < surfaceHeight; ++y) {
    for (int x = 0; x < width && x < surfaceWidth; ++x) {
      shown.push_back(all[static_cast<size_t>(y) * surfaceWidth + x] & 0xFFFFFF);
    }
  }
  return shown;
}

}  // namespace viewer_test
