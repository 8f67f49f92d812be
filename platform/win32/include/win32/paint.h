// Painting of the headless layer: the paint cycle of a window and solid brushes. A window is
// never invalidated by the layer itself, so WM_PAINT comes only from its owner (or a test).
#pragma once

#include "win32/gdi.h"
#include "win32/types.h"

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

#ifndef RGB
#define RGB(r, g, b) \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<DWORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#endif

// The window's DC with the whole client area to paint; EndPaint releases it.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A brush of one colour (0x00BBGGRR); DeleteObject frees it.
HBRUSH CreateSolidBrush(COLORREF color);
// Fills the rectangle, clipped to the DC's bitmap, with the brush's colour. Nonzero on success.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
