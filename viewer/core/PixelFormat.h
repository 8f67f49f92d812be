// An RFB pixel format. Every format here is true colour: the colour-map flag of the protocol is
// not kept.
#pragma once

#include <cstdint>

class PixelFormat {
 public:
  PixelFormat();
  PixelFormat(uint16_t bitsPerPixel, uint16_t colorDepth, uint16_t redMax, uint16_t greenMax, uint16_t blueMax,
              uint16_t redShift, uint16_t greenShift, uint16_t blueShift, bool bigEndian);

  // 32 bits, depth 24, shifts 16/8/0: the viewer's full-colour format.
  static PixelFormat fullColor();
  // 8 bits, maxima 7/7/3, shifts 0/3/6.
  static PixelFormat eightBit();

  bool isEqualTo(const PixelFormat& other) const;
  bool operator==(const PixelFormat& other) const { return isEqualTo(other); }

  // True for a format a frame buffer can hold: 8, 16 or 32 bits per pixel, non-zero maxima that
  // fit with their shifts inside the pixel. A format from a peer is checked with this first.
  bool isValid() const;

  uint16_t bitsPerPixel;
  uint16_t colorDepth;
  uint16_t redMax;
  uint16_t greenMax;
  uint16_t blueMax;
  uint16_t redShift;
  uint16_t greenShift;
  uint16_t blueShift;
  bool bigEndian;
};
