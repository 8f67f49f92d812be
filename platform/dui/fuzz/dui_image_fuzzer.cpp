// The skin's pictures as the drawing backend decodes them: a downloaded skin archive brings its
// own PNG, GIF and BMP files; the layouts read their sizes (and a GIF's frames) from the same
// bytes.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "dui/UIResource.h"
#include "dui_draw/CairoRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (auto info = DuiLib::ReadImageInfo(bytes)) {
    if (info->width < 0 || info->height < 0 || info->frames < 1) __builtin_trap();
  }
  cairo_surface_t* image = dui_draw::DecodeImage(bytes);
  if (!image) return 0;
  if (cairo_image_surface_get_width(image) <= 0 || cairo_image_surface_get_height(image) <= 0) __builtin_trap();
  cairo_surface_destroy(image);
  return 0;
}
