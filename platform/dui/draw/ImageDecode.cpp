// The skin's pictures decoded for drawing: PNG through cairo, the first frame of a GIF through
// giflib, JPEG through libjpeg, and uncompressed 24- and 32-bit BMP files read here.
#include <cairo.h>
#include <gif_lib.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dui_draw/CairoRenderer.h"

namespace dui_draw {
namespace {

// The cursor that the PNG and GIF read callbacks share. It borrows the bytes, so the string must
// outlive the decoding, and offset never passes their size, which keeps the subtractions in both
// callbacks from wrapping.
struct Reader {
  const std::string* bytes;
  size_t offset = 0;
};

// Cairo needs the whole length it asked for, so a request beyond the remaining bytes is an error
// and copies nothing.
cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
  Reader* reader = static_cast<Reader*>(closure);
  if (reader->bytes->size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// Unlike the PNG callback this one may deliver less than asked: with 10 bytes left and 16 wanted
// it copies 10 and returns 10, and giflib judges the short count. A negative length counts as 0.
int ReadGifBytes(GifFileType* gif, GifByteType* data, int length) {
  Reader* reader = static_cast<Reader*>(gif->UserData);
  size_t left = reader->bytes->size() - reader->offset;
  size_t n = std::min(left, static_cast<size_t>(std::max(0, length)));
  std::memcpy(data, reader->bytes->data() + reader->offset, n);
  reader->offset += n;
  return static_cast<int>(n);
}

// A new surface to fill, or null when the size is none or absurd.
cairo_surface_t* NewSurface(long width, long height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  return surface;
}

// The stride is in bytes and may exceed width * 4, so the step is made on the byte pointer before
// the cast. The caller keeps y within the surface.
uint32_t* Row(cairo_surface_t* surface, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                     static_cast<size_t>(y) * static_cast<size_t>(cairo_image_surface_get_stride(surface)));
}

cairo_surface_t* DecodePng(const std::string& bytes) {
  Reader reader{&bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPngBytes, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

cairo_surface_t* DecodeGif(const std::string& bytes) {
  Reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
  if (!gif) return nullptr;
  cairo_surface_t* surface = nullptr;
  // Slurping reads the whole file into gif, though only the first saved image is drawn.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour table goes before the file's shared one; with neither there is no
    // surface and the result is null.
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    // No raster index is negative, so -1 means that no colour is transparent.
    int transparent = -1;
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(gif, 0, &control) == GIF_OK) transparent = control.TransparentColor;
    // The surface has the size of the logical screen; the frame may cover only a part of it, and
    // the rest stays transparent as cairo created it.
    surface = map ? NewSurface(gif->SWidth, gif->SHeight) : nullptr;
    if (surface) {
      const GifImageDesc& d = frame.ImageDesc;
      for (int y = 0; y < d.Height; ++y) {
        int sy = d.Top + y;
        // The frame's offset and size come from the file and may reach past the screen, so pixels
        // outside it are dropped.
        if (sy < 0 || sy >= gif->SHeight) continue;
        uint32_t* row = Row(surface, sy);
        for (int x = 0; x < d.Width; ++x) {
          int sx = d.Left + x;
          if (sx < 0 || sx >= gif->SWidth) continue;
          int index = frame.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(d.Width) + static_cast<size_t>(x)];
          // Transparent pixels and indexes beyond the colour table leave the surface's zero pixel.
          if (index == transparent || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          row[sx] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
        }
      }
      cairo_surface_mark_dirty(surface);
    }
  }
  // The frame, its raster and the colour tables belong to gif, so it is closed only after the
  // pixels are copied.
  DGifCloseFile(gif, &error);
  return surface;
}

// Reads four bytes, lowest first, whatever the machine's byte order. The caller guarantees that at
// + 3 lies within b; the cast to uint8_t prevents sign extension.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

cairo_surface_t* DecodeBmp(const std::string& bytes) {
  // The 14-byte file header and the 40-byte info header; the fixed positions read below all lie
  // within them.
  if (bytes.size() < 54) return nullptr;
  size_t offset = Le32(bytes, 10);
  int32_t width = static_cast<int32_t>(Le32(bytes, 18));
  int32_t height = static_cast<int32_t>(Le32(bytes, 22));
  int bits = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
  uint32_t compression = Le32(bytes, 30);
  if ((bits != 24 && bits != 32) || (compression != 0 && compression != 3)) return nullptr;
  // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
  bool topDown = height < 0;
  long rows = topDown ? -static_cast<long>(height) : height;
  cairo_surface_t* surface = NewSurface(width, rows);
  if (!surface) return nullptr;
  // File rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
  // so 12 bytes for 9 of colour.
  size_t stride = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
  // The offset is checked first so that the subtraction cannot wrap, and dividing avoids a product
  // of stride and rows. NewSurface has refused a width of zero, so stride is at least 4.
  if (offset > bytes.size() || (bytes.size() - offset) / stride < static_cast<size_t>(rows)) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  for (long y = 0; y < rows; ++y) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(bytes.data()) + offset +
                         stride * static_cast<size_t>(topDown ? y : rows - 1 - y);
    uint32_t* row = Row(surface, static_cast<int>(y));
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = src + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
      // The file stores blue, green, red. A fourth byte is ignored and each pixel made opaque.
      row[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

namespace {

// The base comes first, so the err pointer libjpeg holds can be cast back to the whole struct.
struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

// Libjpeg expects error_exit not to return, and its default ends the process; the jump goes back
// to the setjmp in ReadJpegRows instead.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// The rows of a JPEG as RGB; false for a damaged or huge one. The buffer belongs to the caller,
// so that a jump out of the decoder leaves nothing of this frame to free but the decoder.
bool ReadJpegRows(const std::string& bytes, std::vector<unsigned char>* rgb, int* width, int* height) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.output_message = JpegQuiet;
  // Set before the first decoder call that can fail; an error in any later one lands here, and the
  // decoder is released.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > 4096 || info.image_height > 4096) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Must stand between reading the header, which sets the defaults, and starting the decoder,
  // which applies them. It makes grey pictures come out with three bytes a pixel too.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  rgb->resize(static_cast<size_t>(info.output_width) * info.output_height * 3);
  // Libjpeg advances output_scanline itself, so it serves both as the loop's counter and as the
  // row's place in the buffer.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb->data() + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Widens the packed RGB rows into opaque ARGB32 pixels. The reader has already limited both sides
// to 1 through 4096.
cairo_surface_t* DecodeJpeg(const std::string& bytes) {
  std::vector<unsigned char> rgb;
  int width = 0, height = 0;
  if (!ReadJpegRows(bytes, &rgb, &width, &height)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      const uint32_t pixel = 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

// Chooses the decoder by the leading bytes alone. The caller owns the returned surface and must
// destroy it; unknown or too short input gives null.
cairo_surface_t* DecodeImage(const std::string& bytes) {
  auto starts = [&](const char* magic, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0; };
  if (starts("\x89PNG", 4)) return DecodePng(bytes);
  if (starts("GIF8", 4)) return DecodeGif(bytes);
  if (starts("BM", 2)) return DecodeBmp(bytes);
  if (starts("\xFF\xD8\xFF", 3)) return DecodeJpeg(bytes);
  return nullptr;
}

}  // namespace dui_draw
