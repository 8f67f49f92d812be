// The desktop-size pseudo-encoding (-223): the rectangle's size is the new frame-buffer size.
#pragma once

#include "viewer/core/Dimension.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/PseudoDecoder.h"

class DesktopSizeDecoder : public PseudoDecoder {
 public:
  explicit DesktopSizeDecoder(LogWriter* logWriter) : PseudoDecoder(logWriter, kDesktopSize) {}

  // Throws Exception for a size the viewer cannot hold: a side of 0, or more pixels than a frame
  // buffer may have in this format. The engine checks a new size (ServerInit, this
  // pseudo-encoding) with it before it resizes anything.
  static void checkDesktopSize(const Dimension& size, const PixelFormat& format);
};
