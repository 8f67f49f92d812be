// Device contexts and bitmaps: the memory bitmaps (DIB sections) that the viewer draws into and
// the stretch blit that puts them on a window. Headless: a window's or the screen's device
// context draws into a surface of pixels kept by the layer, which GetDIBits reads back.
#pragma once

#include "win32/types.h"

struct HDC__;
typedef HDC__* HDC;
struct HGDIOBJ__;
typedef HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef DWORD COLORREF;

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u
#define BLACKONWHITE 1
#define COLORONCOLOR 3
#define HALFTONE 4
#define OBJ_BITMAP 7
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// With BI_BITFIELDS the first three entries of bmiColors are the red, green and blue masks.
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

HDC GetDC(HWND window);  // null window: the whole screen
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// bits receives the pixel memory, rows DWORD-aligned; the colour table (8 bits per pixel) follows
// the header as on Windows, so the caller's BITMAPINFO must be large enough for 256 entries.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
typedef HGDIOBJ HPEN;
#define PS_SOLID 0
// Only solid pens; every line is one pixel wide (a cosmetic pen), whatever the width.
HPEN CreatePen(int style, int width, COLORREF color);
// Lines between the points in turn with the DC's pen (black until one is selected), clipped to
// the DC's bitmap; the last point is drawn too. FALSE for a bad DC or fewer than two points.
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
// bits == null: fills the header (and the masks when the header already says BI_BITFIELDS).
// Otherwise copies lines rows as 32-bit top-down or bottom-up BI_RGB pixels, as the header asks.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage);
int SetStretchBltMode(HDC dc, int mode);
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
int GetSystemMetrics(int index);
