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
  // The same into pixels of four bytes blue, green, red, 0 (the full-colour frame buffer's
  // format), row y at firstRow + y * stride. Part of a picture may be written before a failure.
  void decompressToBgrx(const uint8_t* compressed, size_t length, const Rect* destination, uint8_t* firstRow,
                        size_t stride);

  // libjpeg's objects; opaque outside the source file.
  struct State;

 private:
  void reset();
  // Throws the Exception of a failed outcome, after making the libjpeg object anew.
  void fail(int outcome);

  std::unique_ptr<State> m_state;
};
