// The paint cycle and solid brushes. Brushes live in a table of their own; their pixels go
// through the bitmaps of gdi.cpp.
#include <map>
#include <mutex>

#include "paint_internal.h"
#include "windows.h"

namespace {

// Hands out solid brushes as plain numbers mapped to a colour, fills rectangles with them and
// brackets painting with a window DC. Creating, deleting and looking up a brush all take
// g_brushLock. Each successful BeginPaint needs an EndPaint to release its DC.
std::mutex g_brushLock;
std::map<HBRUSH, COLORREF>& Brushes() {
  static auto* brushes = new std::map<HBRUSH, COLORREF>;  // never destroyed, as the GDI table
  return *brushes;
}
uintptr_t g_nextBrush = 0x4b000;

}  // namespace

namespace win32 {

bool DeleteBrush(HGDIOBJ object) {
  std::lock_guard<std::mutex> guard(g_brushLock);
  return Brushes().erase(reinterpret_cast<HBRUSH>(object)) > 0;
}

}  // namespace win32

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (paint == nullptr || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  // The whole client area counts as the part to paint.
  GetClientRect(window, &paint->rcPaint);
  paint->hdc = GetDC(window);
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard<std::mutex> guard(g_brushLock);
  HBRUSH brush = reinterpret_cast<HBRUSH>(g_nextBrush);
  // Handles only count up, 0x4b000, 0x4b010 and so on, so a deleted one does not come back for
  // another brush.
  g_nextBrush += 0x10;
  Brushes()[brush] = color;
  return brush;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  COLORREF color = 0;
  {
    std::lock_guard<std::mutex> guard(g_brushLock);
    auto it = Brushes().find(brush);
    if (it == Brushes().end() || rect == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    color = it->second;
  }
  // Swaps red and blue: COLORREF 0x00112233 becomes 0x00332211.
  DWORD rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
  return win32::FillSelectedBitmap(dc, *rect, rgb) ? 1 : 0;
}
