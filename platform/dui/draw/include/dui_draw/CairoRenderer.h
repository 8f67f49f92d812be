// The drawing backend of the UI stand-in: cairo for shapes and images, pango for text (with a
// CJK font), into a picture in memory that can be written as a PNG.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dui/UIRender.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace dui_draw {

// A picture of 32-bit pixels, 0xAARRGGBB, rows top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

class CairoRenderer : public DuiLib::IRenderUI {
 public:
  // A white picture of that size.
  CairoRenderer(int width, int height);
  ~CairoRenderer() override;
  CairoRenderer(const CairoRenderer&) = delete;
  CairoRenderer& operator=(const CairoRenderer&) = delete;

  void PushClip(const RECT& rc) override;
  void PopClip() override;
  void FillRect(const RECT& rc, DWORD argb) override;
  void DrawBorder(const RECT& rc, int size, DWORD argb, SIZE corner) override;
  bool DrawImage(const RECT& rc, const std::wstring& reference) override;
  void DrawText(const RECT& rc, const DuiLib::TDrawText& text) override;
  void DrawPixels(const RECT& rc, int width, int height, const uint32_t* pixels, size_t stride) override;

  Picture Snapshot();
  // False (with the reason) when the file cannot be written.
  bool WritePng(const std::string& path, std::string* error);

 private:
  // The decoded image of a skin file, cached for the picture's lifetime; null when unreadable.
  cairo_surface_t* Image(const std::wstring& file);
  cairo_surface_t* MaskedImage(const std::wstring& file, const std::wstring& mask);
  void DrawObjectPixels(const RECT& rc, const DuiLib::TDrawTextItem& item);

  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  int m_clipDepth = 0;
  std::map<std::wstring, cairo_surface_t*> m_images;
};

// Decodes PNG, GIF (the first frame), JPEG and uncompressed BMP bytes into an ARGB32 surface; null
// when the bytes are no such picture.
cairo_surface_t* DecodeImage(const std::string& bytes);

// Renders a window: the control tree of a UI library window, else the pixels its device
// context holds (a plain window the viewer draws its desktop into), with its shown child windows
// drawn over it where they sit. The window must belong to the calling thread when it has a
// control tree.
bool RenderWindow(HWND window, Picture* picture, std::string* error);
bool SaveWindowPng(HWND window, const std::string& path, std::string* error);

// Windows shown on an X display are drawn by this backend from then on (see
// platform/win32/standin/xdisplay.h); without a display it changes nothing.
void PaintWindowsOnDisplay();

bool ReadPng(const std::string& path, Picture* picture, std::string* error);
bool WritePng(const Picture& picture, const std::string& path, std::string* error);

// How far two pictures are apart: the share of pixels whose channels differ by more than
// channelTolerance. Pictures of other sizes are apart wholly (1.0).
double DifferingShare(const Picture& a, const Picture& b, int channelTolerance);

}  // namespace dui_draw
