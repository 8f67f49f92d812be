#include "viewer/core/JpegDecompressor.h"

// libjpeg's headers need size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "platform/base/utf.h"
#include "viewer/core/Exception.h"

// libjpeg's error exit must not return. It jumps back into run(), which reports the failure so
// that decompress() throws from C++ code: an exception thrown through libjpeg's C frames would
// skip its cleanup. The error manager comes first so that libjpeg's pointer to it finds the rest.
struct JpegDecompressor::State {
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  jpeg_decompress_struct info;
};

namespace {

enum Outcome { kOk, kLibraryError, kBadHeader, kWrongSize, kWrongOutput, kNoScanline };

void ErrorExit(j_common_ptr common) {
  auto* state = reinterpret_cast<JpegDecompressor::State*>(common->err);
  (*common->err->format_message)(common, state->message);
  std::longjmp(state->jump, 1);
}

void Silent(j_common_ptr) {}
void SilentLevel(j_common_ptr, int) {}

// No object with a destructor may live in this function: longjmp would skip it. Rows go to
// out + row * stride, in the given colour space.
Outcome Run(JpegDecompressor::State* state, const uint8_t* compressed, size_t length, JDIMENSION width,
            JDIMENSION height, J_COLOR_SPACE space, int components, uint8_t* out, size_t stride) {
  jpeg_decompress_struct* info = &state->info;
  if (setjmp(state->jump)) {
    jpeg_abort_decompress(info);
    return kLibraryError;
  }
  jpeg_mem_src(info, const_cast<unsigned char*>(compressed), static_cast<unsigned long>(length));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(info);
    return kBadHeader;
  }
  if (info->image_width != width || info->image_height != height) {
    jpeg_abort_decompress(info);
    return kWrongSize;
  }
  info->out_color_space = space;
  jpeg_start_decompress(info);
  if (info->output_width != width || info->output_height != height || info->output_components != components) {
    jpeg_abort_decompress(info);
    return kWrongOutput;
  }
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out + stride * info->output_scanline;
    if (jpeg_read_scanlines(info, &row, 1) != 1) {
      jpeg_abort_decompress(info);
      return kNoScanline;
    }
  }
  jpeg_finish_decompress(info);
  return kOk;
}

}  // namespace

JpegDecompressor::JpegDecompressor() { reset(); }

JpegDecompressor::~JpegDecompressor() {
  if (m_state) jpeg_destroy_decompress(&m_state->info);
}

void JpegDecompressor::reset() {
  if (m_state) jpeg_destroy_decompress(&m_state->info);
  m_state = std::make_unique<State>();
  State* s = m_state.get();
  s->info.err = jpeg_std_error(&s->errors);
  s->errors.error_exit = ErrorExit;
  s->errors.output_message = Silent;
  s->errors.emit_message = SilentLevel;
  s->message[0] = 0;
  jpeg_create_decompress(&s->info);
}

void JpegDecompressor::decompress(const uint8_t* compressed, size_t length, const Rect* destination, uint8_t* rgb,
                                  size_t rgbSize) {
  if (destination->right < destination->left || destination->bottom < destination->top) {
    throw Exception(L"invalid destination rectangle in jpeg-decompressor");
  }
  if (!compressed || length == 0 || length > 0xFFFFFFFFu) {
    throw Exception(L"incorrect size of buffer in jpeg-decompressor");
  }
  size_t width = size_t(destination->getWidth());
  size_t height = size_t(destination->getHeight());
  if (!rgb || rgbSize == 0 || rgbSize < width * height * 3) {
    throw Exception(L"incorrect size of pixels-buffer in jpeg-decompressor");
  }
  Outcome outcome = Run(m_state.get(), compressed, length, static_cast<JDIMENSION>(width),
                        static_cast<JDIMENSION>(height), JCS_RGB, 3, rgb, width * 3);
  fail(outcome);
}

void JpegDecompressor::decompressToBgrx(const uint8_t* compressed, size_t length, const Rect* destination,
                                        uint8_t* firstRow, size_t stride) {
  if (destination->right < destination->left || destination->bottom < destination->top) {
    throw Exception(L"invalid destination rectangle in jpeg-decompressor");
  }
  if (!compressed || length == 0 || length > 0xFFFFFFFFu) {
    throw Exception(L"incorrect size of buffer in jpeg-decompressor");
  }
  size_t width = size_t(destination->getWidth());
  size_t height = size_t(destination->getHeight());
  if (!firstRow || stride < width * 4) throw Exception(L"incorrect size of pixels-buffer in jpeg-decompressor");
  Outcome outcome = Run(m_state.get(), compressed, length, static_cast<JDIMENSION>(width),
                        static_cast<JDIMENSION>(height), JCS_EXT_BGRX, 4, firstRow, stride);
  // libjpeg sets the fourth byte to 255; the frame buffer's pixels keep it 0. Also after a
  // failure: the rows written before it stay, as pixels of the frame buffer's format.
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = firstRow + stride * y;
    size_t x = 0;
    for (; x + 2 <= width; x += 2) {  // two pixels a step
      uint64_t pair;
      std::memcpy(&pair, row + 4 * x, 8);
      pair &= 0x00FFFFFF00FFFFFFull;
      std::memcpy(row + 4 * x, &pair, 8);
    }
    if (x < width) row[4 * x + 3] = 0;
  }
  fail(outcome);
}

void JpegDecompressor::fail(int outcome) {
  if (outcome == kOk) return;
  std::wstring text;
  switch (outcome) {
    case kLibraryError: text = utf::WideFromUtf8(m_state->message, std::strlen(m_state->message)); break;
    case kBadHeader: text = L"possible, bad JPEG header"; break;
    case kWrongSize: text = L"wrong image size"; break;
    case kWrongOutput: text = L"something's wrong with the JPEG library"; break;
    default: text = L"error decompressing JPEG data"; break;
  }
  reset();
  throw Exception(text.c_str());
}
