// The drawing backend as the painter of the windows the Win32 layer shows on an X display: the
// same picture a window renders to a file.
#include "dui_draw/CairoRenderer.h"
#include "platform/win32/standin/xdisplay.h"

namespace dui_draw {
namespace {

class DisplayPainter : public win32::xdisplay::WindowPainter {
 public:
  bool PaintWindow(HWND window, int* width, int* height, std::vector<uint32_t>* pixels) override {
    Picture picture;
    if (!RenderWindow(window, &picture, nullptr)) return false;
    *width = picture.width;
    *height = picture.height;
    *pixels = std::move(picture.pixels);
    return true;
  }
};

}  // namespace

void PaintWindowsOnDisplay() {
  static DisplayPainter painter;  // for the process's life, as the layer keeps it
  win32::xdisplay::SetWindowPainter(&painter);
}

}  // namespace dui_draw
