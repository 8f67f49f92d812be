/*
 * Keeps a snapshot of the screen's pixel format and the virtual desktop rectangle. The constructor
 * and update take it, and the getters return the stored copies, so a display change shows only
 * after another update.
 */
#include "viewer/core/WindowsScreen.h"

#include <cstring>

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"
#include "viewer/core/system_error_text.h"
#include "windows.h"

namespace {

// GetDIBits writes colour masks or a palette behind the header, and a plain BITMAPINFO has room
// for just one entry.
struct BitmapInfoWithMasks {
  BITMAPINFOHEADER header;
  DWORD masks[256];
};

int LowestBit(DWORD mask) {
  for (int i = 0; i < 32; ++i) {
    if (mask & (1u << i)) return i;
  }
  // An empty mask gives shift 0, and the channel maximum computed from it is then 0 too.
  return 0;
}

}  // namespace

WindowsScreen::WindowsScreen() { update(); }

WindowsScreen::~WindowsScreen() = default;

void WindowsScreen::update() {
  readPixelFormat();
  // The origin can be negative, when a monitor lies left of or above the primary one.
  int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  m_virtualDesktop = Rect::fromSize(left, top, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

void WindowsScreen::readPixelFormat() {
  HDC screen = GetDC(nullptr);
  if (!screen) throw Exception(L"Can't get a bitmap dc");
  BitmapInfoWithMasks info;
  // The zeroed bit count makes GetDIBits describe the bitmap instead of converting pixels.
  std::memset(&info, 0, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(screen, OBJ_BITMAP));
  LPBITMAPINFO asInfo = reinterpret_cast<LPBITMAPINFO>(&info);
  // The first call fills the header; with bit fields a second one fills the masks.
  bool ok = GetDIBits(screen, bitmap, 0, 0, nullptr, asInfo, DIB_RGB_COLORS) != 0;
  if (ok && info.header.biCompression == BI_BITFIELDS) {
    ok = GetDIBits(screen, bitmap, 0, 0, nullptr, asInfo, DIB_RGB_COLORS) != 0;
  }
  // Saved because ReleaseDC may change the last error; it is put back below for the message text.
  DWORD error = GetLastError();
  ReleaseDC(nullptr, screen);
  if (!ok) {
    SetLastError(error);
    StringStorage reason;
    system_error_text::lastErrorText(&reason);
    StringStorage message;
    message.format(L"%s (%s)", L"Can't get a DIBits", reason.getString());
    throw Exception(message.getString());
  }
  if (info.header.biCompression == BI_BITFIELDS) {
    PixelFormat f;
    f.bitsPerPixel = info.header.biBitCount;
    f.colorDepth = f.bitsPerPixel == 32 ? 24 : 16;
    f.redShift = static_cast<uint16_t>(LowestBit(info.masks[0]));
    f.greenShift = static_cast<uint16_t>(LowestBit(info.masks[1]));
    f.blueShift = static_cast<uint16_t>(LowestBit(info.masks[2]));
    // Shifting a mask down to bit 0 leaves the channel's maximum: 0x00FF0000 gives shift 16 and
    // maximum 255, and 0x07E0 gives shift 5 and maximum 63.
    f.redMax = static_cast<uint16_t>(info.masks[0] >> f.redShift);
    f.greenMax = static_cast<uint16_t>(info.masks[1] >> f.greenShift);
    f.blueMax = static_cast<uint16_t>(info.masks[2] >> f.blueShift);
    m_pixelFormat = f;
  } else {
    m_pixelFormat = PixelFormat::fullColor();
  }
}
