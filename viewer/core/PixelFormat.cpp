/*
 * Builds, compares and checks pixel layouts, where a component's maximum is its value range and
 * its shift is its lowest bit.
 */
#include "viewer/core/PixelFormat.h"

// The all-zero format fails isValid, so it can stand for one not yet set.
PixelFormat::PixelFormat() : PixelFormat(0, 0, 0, 0, 0, 0, 0, 0, false) {}

PixelFormat::PixelFormat(uint16_t bpp, uint16_t depth, uint16_t rMax, uint16_t gMax, uint16_t bMax, uint16_t rShift,
                         uint16_t gShift, uint16_t bShift, bool big)
    : bitsPerPixel(bpp),
      colorDepth(depth),
      redMax(rMax),
      greenMax(gMax),
      blueMax(bMax),
      redShift(rShift),
      greenShift(gShift),
      blueShift(bShift),
      bigEndian(big) {}

PixelFormat PixelFormat::fullColor() { return PixelFormat(32, 24, 255, 255, 255, 16, 8, 0, false); }

// Red takes bits 0 to 2, green bits 3 to 5 and blue bits 6 and 7.
PixelFormat PixelFormat::eightBit() { return PixelFormat(8, 8, 7, 7, 3, 0, 3, 6, false); }

bool PixelFormat::isEqualTo(const PixelFormat& o) const {
  return bitsPerPixel == o.bitsPerPixel && colorDepth == o.colorDepth && redMax == o.redMax &&
         greenMax == o.greenMax && blueMax == o.blueMax && redShift == o.redShift && greenShift == o.greenShift &&
         blueShift == o.blueShift && bigEndian == o.bigEndian;
}

namespace {

bool ComponentFits(uint32_t max, uint32_t shift, uint32_t bits) {
  if (max == 0 || shift >= bits) return false;
  // Widened to 64 bits so neither shift overflows at 32 bits per pixel. In 8 bits, 3 << 6 is 192
  // and fits below 256, while 7 << 6 is 448 and does not.
  return (static_cast<uint64_t>(max) << shift) < (1ull << bits);
}

}  // namespace

bool PixelFormat::isValid() const {
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) return false;
  return ComponentFits(redMax, redShift, bitsPerPixel) && ComponentFits(greenMax, greenShift, bitsPerPixel) &&
         ComponentFits(blueMax, blueShift, bitsPerPixel);
}
