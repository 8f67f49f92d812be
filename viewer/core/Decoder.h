// Base of the RFB decoders; its own decode() is the Raw encoding. Every rectangle and every
// count a server sends is checked here before a byte of the frame buffer is written: a violation
// throws Exception and leaves the buffer's memory untouched outside the rectangle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/Rect.h"
#include "viewer/core/RfbInputGate.h"

class Decoder {
 public:
  static constexpr int32_t kRaw = 0;
  static constexpr int32_t kCopyRect = 1;
  static constexpr int32_t kRre = 2;
  static constexpr int32_t kHextile = 5;
  static constexpr int32_t kTight = 7;
  static constexpr int32_t kZrle = 16;
  static constexpr int32_t kDesktopSize = -223;
  static constexpr int32_t kLastRect = -224;
  static constexpr int32_t kPointerPos = -232;
  static constexpr int32_t kRichCursor = -239;

  explicit Decoder(LogWriter* logWriter);
  virtual ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Reads the rectangle's data from input and draws it into frameBuffer.
  virtual void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect);
  virtual int32_t encodingCode() const;
  virtual bool isPseudoEncoding() const;

 protected:
  // Throws Exception with text unless rect lies inside the buffer and the buffer holds pixels of
  // 1, 2 or 4 bytes.
  static void checkRect(const FrameBuffer* frameBuffer, const Rect& rect, const wchar_t* text);
  // One pixel of bytesPerPixel bytes as sent, kept in machine order so that storing its low
  // bytes gives back the bytes read.
  static uint32_t readPixel(RfbInputGate* input, int bytesPerPixel) {
    uint32_t pixel = 0;
    input->readFully(&pixel, static_cast<size_t>(bytesPerPixel));
    return pixel;
  }

  // Direct access to a frame buffer's rows for the hot loops, after the rectangle was checked.
  struct PixelRows {
    uint8_t* base;
    size_t stride;
    int bytesPerPixel;
    uint8_t* at(int x, int y) const { return base + size_t(y) * stride + size_t(x) * bytesPerPixel; }
  };
  static PixelRows rowsOf(FrameBuffer* frameBuffer) {
    return PixelRows{static_cast<uint8_t*>(frameBuffer->getBuffer()), frameBuffer->getBytesPerRow(),
                     frameBuffer->getBytesPerPixel()};
  }
  // Fills an area that lies inside the buffer: small areas with plain stores, rows of 64 bytes (a
  // Hextile tile's) from a pattern on the stack, wider rows by doubling the first row's filled
  // part and copying that row down. Sizes known at compile time keep the copies inline.
  [[gnu::always_inline]] static void fillArea(const PixelRows& rows, int x, int y, int width, int height,
                                              uint32_t pixel) {
    uint8_t* first = rows.at(x, y);
    int bpp = rows.bytesPerPixel;
    size_t bytes = size_t(width) * bpp;
    if (width == 1 && height == 1) {
      storePixel(first, pixel, bpp);
      return;
    }
    if (bytes == 64) {  // a whole Hextile tile row: one inline 64-byte copy per row
      uint8_t pattern[64];
      for (int i = 0; i < width; ++i) storePixel(pattern + size_t(i) * bpp, pixel, bpp);
      for (int line = 0; line < height; ++line, first += rows.stride) std::memcpy(first, pattern, 64);
      return;
    }
    if (bytes == 256) {  // a whole ZRLE tile row
      uint8_t pattern[256];
      for (int i = 0; i < width; ++i) storePixel(pattern + size_t(i) * bpp, pixel, bpp);
      for (int line = 0; line < height; ++line, first += rows.stride) std::memcpy(first, pattern, 256);
      return;
    }
    if (bytes < 64) {  // small areas: plain stores beat a call per row
      for (int line = 0; line < height; ++line, first += rows.stride) {
        for (int i = 0; i < width; ++i) storePixel(first + size_t(i) * bpp, pixel, bpp);
      }
      return;
    }
    storePixel(first, pixel, bpp);
    for (size_t filled = size_t(bpp); filled < bytes;) {
      size_t more = std::min(filled, bytes - filled);
      std::memcpy(first + filled, first, more);
      filled += more;
    }
    uint8_t* row = first + rows.stride;
    for (int line = 1; line < height; ++line, row += rows.stride) std::memcpy(row, first, bytes);
  }
  // A pixel of bytesPerPixel bytes stored as sent (machine order). Constant sizes, so that the
  // copies compile to single loads and stores.
  static uint32_t loadPixel(const uint8_t* source, int bytesPerPixel) {
    switch (bytesPerPixel) {
      case 1: return *source;
      case 2: {
        uint16_t v;
        std::memcpy(&v, source, 2);
        return v;
      }
      default: {
        uint32_t v;
        std::memcpy(&v, source, 4);
        return v;
      }
    }
  }
  static void storePixel(uint8_t* target, uint32_t pixel, int bytesPerPixel) {
    switch (bytesPerPixel) {
      case 1: *target = static_cast<uint8_t>(pixel); break;
      case 2: {
        uint16_t v = static_cast<uint16_t>(pixel);
        std::memcpy(target, &v, 2);
        break;
      }
      default: std::memcpy(target, &pixel, 4); break;
    }
  }

  LogWriter* m_logWriter;
};
