/*
 * Creates a bitmap whose pixels the program can write directly, and stretches it onto a window or
 * the screen. The constructor takes the target DC, describes the pixel format to GDI, creates the
 * section and selects it into a memory DC; stretchBlt then copies from that memory DC to the
 * target DC. Both DCs are held for the object's lifetime, and release undoes the steps in reverse,
 * also after a partly failed construction.
 */
#include "viewer/core/DibSection.h"

#include <cstring>

#include "viewer/core/Exception.h"
#include "viewer/core/SystemException.h"

namespace {

// A header and room for a full colour table (or the three masks).
struct BitmapInfoWithColors {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

void Describe(const PixelFormat& f, const Dimension& d, BitmapInfoWithColors* info) {
  std::memset(info, 0, sizeof(*info));
  BITMAPINFOHEADER& h = info->header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biBitCount = f.bitsPerPixel;
  h.biWidth = d.width;
  // A negative height makes the bitmap top-down, so the first row in memory is the top row of the
  // picture.
  h.biHeight = -d.height;
  h.biPlanes = 1;
  if (f.bitsPerPixel == 8) {
    h.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i) {
      RGBQUAD& c = info->colors[i];
      // Each channel is scaled from 0..max to 0..255: with redMax 7 and redShift 0, index 5 gives
      // 5 * 255 / 7 = 182. A channel whose max is 0 stays 0, which avoids dividing by zero.
      c.rgbRed = f.redMax ? static_cast<BYTE>(((i >> f.redShift) & f.redMax) * 255 / f.redMax) : 0;
      c.rgbGreen = f.greenMax ? static_cast<BYTE>(((i >> f.greenShift) & f.greenMax) * 255 / f.greenMax) : 0;
      c.rgbBlue = f.blueMax ? static_cast<BYTE>(((i >> f.blueShift) & f.blueMax) * 255 / f.blueMax) : 0;
    }
    return;
  }
  h.biCompression = BI_BITFIELDS;
  // BI_BITFIELDS reads three masks from where the colour table would start. A 5-6-5 format with
  // shifts 11, 5 and 0 gives 0xF800, 0x07E0 and 0x001F.
  DWORD masks[3] = {DWORD(f.redMax) << f.redShift, DWORD(f.greenMax) << f.greenShift, DWORD(f.blueMax) << f.blueShift};
  std::memcpy(info->colors, masks, sizeof(masks));
}

}  // namespace

DibSection::DibSection(const PixelFormat* pixelFormat, const Dimension* dimension, HWND window) : m_window(window) {
  try {
    m_targetDC = GetDC(window);
    if (!m_targetDC) throw SystemException(L"Can't get DC to create a DIB section");
    m_isOwnTargetDC = true;
    // For the screen, destinations are shifted by the desktop rectangle's corner: if its left is
    // -1920, a destination left of 100 is drawn at -1820.
    if (!window) {
      Rect desktop = m_screen.getDesktopRect();
      m_targetX = desktop.left;
      m_targetY = desktop.top;
    }
    BitmapInfoWithColors info;
    Describe(*pixelFormat, *dimension, &info);
    m_memoryDC = CreateCompatibleDC(m_targetDC);
    if (!m_memoryDC) throw SystemException(L"Can't create a compatible DC to open a dib section");
    m_bitmap = CreateDIBSection(m_targetDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &m_bits, nullptr, 0);
    if (!m_bitmap) throw SystemException(L"Can't create a dib section");
    m_oldBitmap = SelectObject(m_memoryDC, m_bitmap);
  } catch (...) {
    // The destructor does not run for a constructor that throws, so whatever was acquired so far
    // is freed here.
    release();
    throw;
  }
}

DibSection::~DibSection() { release(); }

void DibSection::release() {
  // A bitmap must not be deleted while selected into a DC, so the old one goes back first.
  if (m_memoryDC && m_oldBitmap) SelectObject(m_memoryDC, m_oldBitmap);
  m_oldBitmap = nullptr;
  if (m_bitmap) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_bits = nullptr;
  if (m_memoryDC) DeleteDC(m_memoryDC);
  m_memoryDC = nullptr;
  if (m_targetDC && m_isOwnTargetDC) ReleaseDC(m_window, m_targetDC);
  m_targetDC = nullptr;
}

void DibSection::stretchBlt(const Rect* source, const Rect* destination) {
  SetStretchBltMode(m_targetDC, HALFTONE);
  if (!StretchBlt(m_targetDC, destination->left + m_targetX, destination->top + m_targetY, destination->getWidth(),
                  destination->getHeight(), m_memoryDC, source->left, source->top, source->getWidth(),
                  source->getHeight(), SRCCOPY)) {
    throw Exception(L"Can't strech blit from DIB section.");
  }
}
