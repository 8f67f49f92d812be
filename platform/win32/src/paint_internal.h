// Between the brushes of paint.cpp and the bitmaps of gdi.cpp.
#pragma once

#include "windows.h"

namespace win32 {

// Fills a rectangle of the bitmap selected into dc with 0x00RRGGBB; false for a bad DC.
bool FillSelectedBitmap(HDC dc, const RECT& rect, DWORD rgb);
// Frees a brush; false when the handle is none.
bool DeleteBrush(HGDIOBJ object);

}  // namespace win32
