// One libjpeg decompression object, made again after every failure so that a broken picture
// cannot leave it in a bad state for the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "viewer/core/Rect.h"

class JpegDecompressor {
 public:
  JpegDecompressor();
  virtual ~JpegDecompressor();
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  // Decodes length bytes of a JPEG picture of exactly the rectangle's size into rgb (width x
  // height x 3 bytes, rows top to bottom, red, green, blue); rgbSize is the buffer's size.
  // Throws Exception with libjpeg's message or one of the texts of a size mismatch.
  void decompress(const uint8_t* compressed, size_t length, const Rect* destination, uint8_t* rgb, size_t rgbSize);

  // libjpeg's objects; opaque outside the source file.
  struct State;

 private:
  void reset();

  std::unique_ptr<State> m_state;
};
