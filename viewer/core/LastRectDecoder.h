// The last-rectangle pseudo-encoding (-224): no more rectangles follow in this update.
#pragma once

#include "viewer/core/PseudoDecoder.h"

class LastRectDecoder : public PseudoDecoder {
 public:
  explicit LastRectDecoder(LogWriter* logWriter) : PseudoDecoder(logWriter, kLastRect) {}
};
