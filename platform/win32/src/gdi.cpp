// Device contexts and bitmaps. GDI handles are not kernel handles on Windows either, so they live
// in a table of their own here: a handle is the object's address, valid while it is in the table.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "paint_internal.h"
#include "window_internal.h"
#include "xdisplay_internal.h"
#include "windows.h"

namespace {

// The headless screen: one monitor of this size at the origin of the virtual screen.
const int kScreenWidth = 1920;
const int kScreenHeight = 1080;
// Larger bitmaps are refused as Windows refuses them for lack of memory.
const uint64_t kMaxBitmapBytes = 1ull << 30;

struct GdiObject {
  virtual ~GdiObject() = default;
};

struct Bitmap : GdiObject {
  int width = 0;
  int height = 0;  // always positive; topDown tells the row order of the memory
  bool topDown = true;
  int bitsPerPixel = 32;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  RGBQUAD colors[256] = {};
  size_t stride = 0;
  std::vector<uint8_t> bits;
  int selectedCount = 0;

  uint8_t* row(int y) { return bits.data() + stride * static_cast<size_t>(topDown ? y : height - 1 - y); }

  // The pixel at (x, y) as 0x00RRGGBB.
  DWORD readRgb(int x, int y) {
    const uint8_t* p = row(y);
    switch (bitsPerPixel) {
      case 8: {
        const RGBQUAD& c = colors[p[x]];
        return (DWORD(c.rgbRed) << 16) | (DWORD(c.rgbGreen) << 8) | c.rgbBlue;
      }
      case 16: {
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        return fromMasked(v);
      }
      default: {
        uint32_t v;
        std::memcpy(&v, p + 4 * x, 4);
        return compression == BI_BITFIELDS ? fromMasked(v) : (v & 0xFFFFFF);
      }
    }
  }

  void writeRgb(int x, int y, DWORD rgb) {
    uint8_t* p = row(y);
    if (bitsPerPixel == 32 && compression == BI_RGB) {
      uint32_t v = rgb & 0xFFFFFF;
      std::memcpy(p + 4 * x, &v, 4);
    }
    // Drawing into 8- and 16-bit bitmaps is not used by the programs.
  }

  DWORD fromMasked(uint32_t v) const {
    DWORD out = 0;
    for (int c = 0; c < 3; ++c) {
      DWORD mask = masks[c];
      if (mask == 0) continue;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      DWORD max = mask >> shift;
      DWORD value = (v & mask) >> shift;
      out |= (value * 255 / max) << (16 - 8 * c);
    }
    return out;
  }
};

// A cosmetic pen: lines one pixel wide whatever the width asked for.
struct Pen : GdiObject {
  COLORREF color = 0;
};

struct DeviceContext : GdiObject {
  bool memory = false;
  Pen* pen = nullptr;  // null: the default black pen
  HWND window = nullptr;
  Bitmap* selected = nullptr;
  Bitmap* defaultBitmap = nullptr;  // a memory DC starts with a 1 x 1 bitmap selected, as on Windows
  int stretchMode = BLACKONWHITE;
};

struct GdiState {
  std::mutex lock;
  std::map<void*, std::unique_ptr<GdiObject>> objects;
  std::map<HWND, Bitmap*> windowSurfaces;  // null window: the screen
};

GdiState& State() {
  static GdiState* state = new GdiState;  // never destroyed: DCs may be released during exit
  return *state;
}

template <class T>
T* Find(void* handle) {
  auto it = State().objects.find(handle);
  if (it == State().objects.end()) return nullptr;
  return dynamic_cast<T*>(it->second.get());
}

template <class T>
T* Add(std::unique_ptr<T> object) {
  T* raw = object.get();
  State().objects[raw] = std::move(object);
  return raw;
}

// The pen a DC starts with (black); it is in no table and is never deleted.
Pen* DefaultPen() {
  static Pen* pen = new Pen;
  return pen;
}

// One-pixel line from a to b, both ends drawn, clipped to the bitmap.
void DrawLine(Bitmap* bitmap, POINT a, POINT b, DWORD rgb) {
  const long dx = std::labs(b.x - a.x), dy = -std::labs(b.y - a.y);
  const long sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  long error = dx + dy;
  POINT at = a;
  for (;;) {
    if (at.x >= 0 && at.y >= 0 && at.x < bitmap->width && at.y < bitmap->height) {
      bitmap->writeRgb(static_cast<int>(at.x), static_cast<int>(at.y), rgb);
    }
    if (at.x == b.x && at.y == b.y) return;
    const long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      at.x += sx;
    }
    if (twice <= dx) {
      error += dx;
      at.y += sy;
    }
  }
}

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bitsPerPixel) {
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = bitsPerPixel;
  bitmap->stride = ((static_cast<size_t>(width) * bitsPerPixel + 31) / 32) * 4;
  uint64_t size = static_cast<uint64_t>(bitmap->stride) * static_cast<uint64_t>(height);
  if (size > kMaxBitmapBytes) return nullptr;
  try {
    bitmap->bits.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bitmap;
}

// Keeps what fits of the old pixels when a window's surface follows its new size.
void Resize(Bitmap* bitmap, int width, int height) {
  auto resized = MakeBitmap(width, height, 32);
  if (!resized) return;
  for (int y = 0; y < std::min(height, bitmap->height); ++y) {
    std::memcpy(resized->row(y), bitmap->row(y), 4 * static_cast<size_t>(std::min(width, bitmap->width)));
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->topDown = true;
  bitmap->stride = resized->stride;
  bitmap->bits = std::move(resized->bits);
}

// The pixels a window's or the screen's DC draws into; made on first use, kept for the process,
// and of the window's size at each GetDC (a window made before its layout grows later).
Bitmap* Surface(HWND window) {
  auto& surfaces = State().windowSurfaces;
  int width = kScreenWidth;
  int height = kScreenHeight;
  RECT rect;
  if (window && GetWindowRect(window, &rect)) {
    width = std::max<LONG>(1, rect.right - rect.left);
    height = std::max<LONG>(1, rect.bottom - rect.top);
  }
  width = std::min(width, 8192);
  height = std::min(height, 8192);
  auto it = surfaces.find(window);
  if (it != surfaces.end()) {
    if (it->second->width != width || it->second->height != height) Resize(it->second, width, height);
    return it->second;
  }
  auto bitmap = MakeBitmap(width, height, 32);
  Bitmap* raw = Add(std::move(bitmap));
  raw->selectedCount = 1;  // never deleted through DeleteObject
  surfaces[window] = raw;
  return raw;
}

}  // namespace

HDC GetDC(HWND window) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(State().lock);
  auto dc = std::make_unique<DeviceContext>();
  dc->window = window;
  dc->selected = Surface(window);
  return reinterpret_cast<HDC>(Add(std::move(dc)));
}

int ReleaseDC(HWND window, HDC dc) {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    DeviceContext* context = Find<DeviceContext>(dc);
    if (!context || context->memory || context->window != window) return 0;
    State().objects.erase(dc);
  }
  // What was drawn shows in the window of another process that holds this one.
  if (window) win32::foreign::PublishChild(window);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (dc && !Find<DeviceContext>(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto context = std::make_unique<DeviceContext>();
  context->memory = true;
  Bitmap* stock = Add(MakeBitmap(1, 1, 32));
  stock->selectedCount = 1;
  context->defaultBitmap = stock;
  context->selected = stock;
  return reinterpret_cast<HDC>(Add(std::move(context)));
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* context = Find<DeviceContext>(dc);
  if (!context || !context->memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (context->selected) --context->selected->selectedCount;
  // The stock bitmap belongs to the DC and goes with it.
  if (context->defaultBitmap) State().objects.erase(context->defaultBitmap);
  State().objects.erase(dc);
  return TRUE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)usage;
  (void)offset;
  if (bits) *bits = nullptr;
  if (!info || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int count = h.biBitCount;
  bool validDepth = count == 8 || count == 16 || count == 32;
  bool validCompression = h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && count != 8);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || !validDepth || !validCompression ||
      h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(State().lock);
  if (dc && !Find<DeviceContext>(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto bitmap = MakeBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, count);
  if (!bitmap) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->topDown = h.biHeight < 0;
  bitmap->compression = h.biCompression;
  if (h.biCompression == BI_BITFIELDS) {
    std::memcpy(bitmap->masks, info->bmiColors, sizeof(bitmap->masks));
  } else if (count == 16) {
    bitmap->masks[0] = 0x7C00;
    bitmap->masks[1] = 0x03E0;
    bitmap->masks[2] = 0x001F;
  } else if (count == 8) {
    size_t entries = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
    std::memcpy(bitmap->colors, info->bmiColors, entries * sizeof(RGBQUAD));
  }
  if (bits) *bits = bitmap->bits.data();
  return reinterpret_cast<HBITMAP>(Add(std::move(bitmap)));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* context = Find<DeviceContext>(dc);
  if (Pen* pen = Find<Pen>(object)) {
    if (!context) return nullptr;
    Pen* previous = context->pen;
    context->pen = pen;
    return reinterpret_cast<HGDIOBJ>(previous ? previous : DefaultPen());
  }
  if (object == reinterpret_cast<HGDIOBJ>(DefaultPen())) {
    if (!context) return nullptr;
    Pen* previous = context->pen;
    context->pen = nullptr;
    return reinterpret_cast<HGDIOBJ>(previous ? previous : DefaultPen());
  }
  Bitmap* bitmap = Find<Bitmap>(object);
  // A bitmap can be selected into one memory DC at a time.
  if (!context || !context->memory || !bitmap || (bitmap->selectedCount > 0 && context->selected != bitmap)) {
    return nullptr;
  }
  Bitmap* previous = context->selected;
  if (previous == bitmap) return reinterpret_cast<HGDIOBJ>(bitmap);
  if (previous) --previous->selectedCount;
  ++bitmap->selectedCount;
  context->selected = bitmap;
  return reinterpret_cast<HGDIOBJ>(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (Pen* pen = Find<Pen>(object)) {
    // A pen still selected stays drawable until its DC lets it go, as Windows refuses the delete.
    for (const auto& entry : State().objects) {
      auto* context = dynamic_cast<DeviceContext*>(entry.second.get());
      if (context && context->pen == pen) return FALSE;
    }
    State().objects.erase(object);
    return TRUE;
  }
  Bitmap* bitmap = Find<Bitmap>(object);
  if (!bitmap) return win32::DeleteBrush(object) ? TRUE : FALSE;
  if (bitmap->selectedCount > 0) return FALSE;  // still selected: Windows refuses too
  State().objects.erase(object);
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* context = Find<DeviceContext>(dc);
  if (!context || type != OBJ_BITMAP) return nullptr;
  return reinterpret_cast<HGDIOBJ>(context->selected);
}

int GetDIBits(HDC dc, HBITMAP handle, UINT startScan, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage) {
  (void)usage;
  std::lock_guard<std::mutex> guard(State().lock);
  Bitmap* bitmap = Find<Bitmap>(handle);
  if (!Find<DeviceContext>(dc) || !bitmap || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    bool wantMasks = h.biBitCount != 0 && h.biCompression == BI_BITFIELDS;
    if (wantMasks) {
      std::memcpy(info->bmiColors, bitmap->masks, sizeof(bitmap->masks));
      return 1;
    }
    h.biWidth = bitmap->width;
    h.biHeight = bitmap->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitmap->bitsPerPixel);
    h.biCompression = bitmap->bitsPerPixel == 8 ? BI_RGB : BI_BITFIELDS;
    h.biSizeImage = static_cast<DWORD>(bitmap->stride * bitmap->height);
    return 1;
  }
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != bitmap->width) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool topDown = h.biHeight < 0;
  int copied = 0;
  auto* out = static_cast<uint32_t*>(bits);
  for (UINT i = 0; i < lines; ++i) {
    // Scan lines count from the bottom for a bottom-up request, as on Windows.
    int scan = static_cast<int>(startScan + i);
    if (scan >= bitmap->height) break;
    int y = topDown ? scan : bitmap->height - 1 - scan;
    for (int x = 0; x < bitmap->width; ++x) out[static_cast<size_t>(i) * bitmap->width + x] = bitmap->readRgb(x, y);
    ++copied;
  }
  return copied;
}

int SetStretchBltMode(HDC dc, int mode) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* context = Find<DeviceContext>(dc);
  if (!context) return 0;
  int previous = context->stretchMode;
  context->stretchMode = mode;
  return previous;
}

// Nearest-pixel scaling, clipped to both bitmaps; the half-tone mode of Windows averages, which
// nothing here needs to reproduce.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* to = Find<DeviceContext>(destination);
  DeviceContext* from = Find<DeviceContext>(source);
  if (!to || !from || !to->selected || !from->selected || rop != SRCCOPY || width <= 0 || height <= 0 ||
      sourceWidth <= 0 || sourceHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Bitmap* target = to->selected;
  Bitmap* image = from->selected;
  int x0 = std::max(0, x), x1 = std::min(target->width, x + width);
  int y0 = std::max(0, y), y1 = std::min(target->height, y + height);
  for (int ty = y0; ty < y1; ++ty) {
    int64_t sy = sourceY + static_cast<int64_t>(ty - y) * sourceHeight / height;
    if (sy < 0 || sy >= image->height) continue;
    for (int tx = x0; tx < x1; ++tx) {
      int64_t sx = sourceX + static_cast<int64_t>(tx - x) * sourceWidth / width;
      if (sx < 0 || sx >= image->width) continue;
      target->writeRgb(tx, ty, image->readRgb(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
  return TRUE;
}

int GetSystemMetrics(int index) {
  // On a display the screen is the display's.
  int displayWidth = 0, displayHeight = 0;
  if ((index == SM_CXSCREEN || index == SM_CYSCREEN || index == SM_CXVIRTUALSCREEN || index == SM_CYVIRTUALSCREEN) &&
      win32::xdisplay::ScreenSize(&displayWidth, &displayHeight)) {
    return index == SM_CXSCREEN || index == SM_CXVIRTUALSCREEN ? displayWidth : displayHeight;
  }
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return kScreenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return kScreenHeight;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CYSIZE:
    case SM_CXFRAME:
    case SM_CYFRAME: return 0;  // headless windows have neither frame nor caption
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    // The full-screen client area: the work area (a 40-pixel task bar) less a caption.
    case SM_CXFULLSCREEN: return kScreenWidth;
    case SM_CYFULLSCREEN: return kScreenHeight - 40 - 23;
    default: return 0;
  }
}

HPEN CreatePen(int style, int, COLORREF color) {
  if (style != PS_SOLID) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(State().lock);
  auto pen = std::make_unique<Pen>();
  pen->color = color;
  return reinterpret_cast<HPEN>(Add(std::move(pen)));
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* context = Find<DeviceContext>(dc);
  if (!context || !points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!context->selected) return TRUE;
  const COLORREF color = context->pen ? context->pen->color : DefaultPen()->color;
  const DWORD rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
  for (int i = 1; i < count; ++i) DrawLine(context->selected, points[i - 1], points[i], rgb);
  return TRUE;
}

namespace win32 {

bool FillSelectedBitmap(HDC dc, const RECT& rect, DWORD rgb) {
  std::lock_guard<std::mutex> guard(State().lock);
  DeviceContext* context = Find<DeviceContext>(dc);
  if (!context || !context->selected) return false;
  Bitmap* bitmap = context->selected;
  int left = std::max<int>(0, rect.left), top = std::max<int>(0, rect.top);
  int right = std::min<int>(bitmap->width, rect.right), bottom = std::min<int>(bitmap->height, rect.bottom);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) bitmap->writeRgb(x, y, rgb);
  }
  return true;
}

}  // namespace win32
