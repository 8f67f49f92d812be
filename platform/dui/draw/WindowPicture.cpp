// Pictures of whole windows, PNG files of pictures, and the comparison of two pictures.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dui/UIManager.h"
#include "dui_draw/CairoRenderer.h"
#include "platform/win32/standin/foreign_windows.h"

namespace dui_draw {
namespace {

// The shown children that other processes keep in the window (a browser host's pages) cover
// what the window drew there, as the desktop composes them on Windows.
void DrawForeignChildren(HWND window, Picture* picture) {
  for (const auto& child : win32::foreign::ReadChildren(window)) {
    if (!child.visible || child.pixels.empty()) continue;
    const int width = std::min<int>(child.width, child.rect.right - child.rect.left);
    const int height = std::min<int>(child.height, child.rect.bottom - child.rect.top);
    for (int y = 0; y < height; ++y) {
      const int row = child.rect.top + y;
      if (row < 0 || row >= picture->height) continue;
      for (int x = 0; x < width; ++x) {
        const int column = child.rect.left + x;
        if (column < 0 || column >= picture->width) continue;
        picture->pixels[static_cast<size_t>(row) * static_cast<size_t>(picture->width) + static_cast<size_t>(column)] =
            child.pixels[static_cast<size_t>(y) * static_cast<size_t>(child.width) + static_cast<size_t>(x)] | 0xFF000000u;
      }
    }
  }
}

// A window with round corners ("roundcorner", the ellipse's width and height) shows nothing
// outside them: those pixels are transparent in the picture.
void CutRoundCorners(SIZE ellipse, Picture* picture) {
  const double rx = ellipse.cx / 2.0, ry = ellipse.cy / 2.0;
  if (rx < 1 || ry < 1 || picture->width < ellipse.cx || picture->height < ellipse.cy) return;
  const int w = picture->width, h = picture->height;
  for (int y = 0; y < static_cast<int>(std::ceil(ry)); ++y) {
    for (int x = 0; x < static_cast<int>(std::ceil(rx)); ++x) {
      // The pixel's centre against the corner's ellipse.
      const double dx = (rx - (x + 0.5)) / rx, dy = (ry - (y + 0.5)) / ry;
      if (dx * dx + dy * dy <= 1.0) continue;
      const int xs[2] = {x, w - 1 - x}, ys[2] = {y, h - 1 - y};
      for (int cy : ys) {
        for (int cx : xs) picture->pixels[static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx)] = 0;
      }
    }
  }
}

bool RenderWindowAt(HWND window, Picture* picture, std::string* error, int depth);

// The shown child windows of this process (a chat window in its frame, the remote desktop in the
// viewer's frame) cover the parent's picture where they sit, as the screen shows them; their
// own children in turn. A child that cannot be drawn leaves the parent's pixels.
void DrawChildWindows(HWND window, Picture* picture, int depth) {
  constexpr int kMaxDepth = 8;
  if (depth >= kMaxDepth) return;
  struct Search {
    HWND parent;
    std::vector<HWND> children;
  } search{window, {}};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetParent(child) == s->parent && IsWindowVisible(child)) s->children.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND child : search.children) {
    // A child window's rectangle is kept in its parent's client coordinates.
    RECT at{0, 0, 0, 0};
    GetWindowRect(child, &at);
    Picture drawn;
    if (!RenderWindowAt(child, &drawn, nullptr, depth + 1)) continue;
    const int left = at.left, top = at.top;
    for (int y = 0; y < drawn.height; ++y) {
      const int row = top + y;
      if (row < 0 || row >= picture->height) continue;
      for (int x = 0; x < drawn.width; ++x) {
        const int column = left + x;
        if (column < 0 || column >= picture->width) continue;
        const uint32_t p = drawn.pixels[static_cast<size_t>(y) * static_cast<size_t>(drawn.width) + static_cast<size_t>(x)];
        // Cut round corners of a skinned child stay the parent's.
        if ((p >> 24) == 0) continue;
        picture->pixels[static_cast<size_t>(row) * static_cast<size_t>(picture->width) + static_cast<size_t>(column)] = p;
      }
    }
  }
}

bool RenderWindowAt(HWND window, Picture* picture, std::string* error, int depth) {
  if (!window || !IsWindow(window)) {
    if (error) *error = "no such window";
    return false;
  }
  DuiLib::CPaintManagerUI* manager = DuiLib::CPaintManagerUI::FromWindow(window);
  if (!manager) {
    // A plain window: the pixels its device context holds, painted afresh when it is this
    // thread's (nothing else paints a window that no screen shows).
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) SendMessageW(window, WM_PAINT, 0, 0);
    if (!DuiLib::ReadWindowPixels(window, &picture->width, &picture->height, &picture->pixels)) {
      if (error) *error = "the window's pixels cannot be read";
      return false;
    }
    for (uint32_t& p : picture->pixels) p |= 0xFF000000u;
    DrawChildWindows(window, picture, depth);
    return true;
  }
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  CairoRenderer renderer(client.right - client.left, client.bottom - client.top);
  manager->Paint(&renderer);
  *picture = renderer.Snapshot();
  DrawForeignChildren(window, picture);
  DrawChildWindows(window, picture, depth);
  CutRoundCorners(manager->GetRoundCorner(), picture);
  return true;
}

}  // namespace

bool RenderWindow(HWND window, Picture* picture, std::string* error) {
  return RenderWindowAt(window, picture, error, 0);
}

bool SaveWindowPng(HWND window, const std::string& path, std::string* error) {
  Picture picture;
  return RenderWindow(window, &picture, error) && WritePng(picture, path, error);
}

bool ReadPng(const std::string& path, Picture* picture, std::string* error) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot read " + path + ": " + cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  picture->width = cairo_image_surface_get_width(surface);
  picture->height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  picture->pixels.resize(static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height));
  for (int row = 0; row < picture->height; ++row) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * static_cast<size_t>(stride));
    for (int x = 0; x < picture->width; ++x) {
      // RGB24 files come back without an alpha byte.
      uint32_t p = src[x];
      if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) p |= 0xFF000000u;
      picture->pixels[static_cast<size_t>(row) * static_cast<size_t>(picture->width) + static_cast<size_t>(x)] = p;
    }
  }
  cairo_surface_destroy(surface);
  return true;
}

bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0) {
    if (error) *error = "the picture is empty";
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  cairo_surface_flush(surface);
  int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int row = 0; row < picture.height; ++row) {
    std::memcpy(data + static_cast<size_t>(row) * static_cast<size_t>(stride),
                &picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(picture.width)],
                static_cast<size_t>(picture.width) * 4);
  }
  cairo_surface_mark_dirty(surface);
  cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = "cannot write " + path + ": " + cairo_status_to_string(status);
  return false;
}

double DifferingShare(const Picture& a, const Picture& b, int channelTolerance) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      int ca = static_cast<int>((a.pixels[i] >> shift) & 0xFF);
      int cb = static_cast<int>((b.pixels[i] >> shift) & 0xFF);
      if (std::abs(ca - cb) > channelTolerance) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

}  // namespace dui_draw
