// The cursor-shape pseudo-encoding (-239): pixels in the frame buffer's format, then a bit mask.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/PseudoDecoder.h"

class RichCursorDecoder : public PseudoDecoder {
 public:
  // No pointer is larger than this; a larger size from a server is refused before anything is
  // read or allocated.
  static constexpr int kMaxCursorSide = 1024;

  explicit RichCursorDecoder(LogWriter* logWriter) : PseudoDecoder(logWriter, kRichCursor) {}

  // Reads a cursor of width x height: width x height x bytesPerPixel pixel bytes and
  // height x ((width + 7) / 8) mask bytes (nothing when the area is 0). Throws Exception for a
  // size above kMaxCursorSide or a pixel size other than 1, 2 or 4.
  static void readCursor(RfbInputGate* input, int width, int height, int bytesPerPixel, std::vector<uint8_t>* pixels,
                         std::vector<uint8_t>* mask);
};
