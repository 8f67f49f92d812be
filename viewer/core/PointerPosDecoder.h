// The pointer-position pseudo-encoding (-232): the rectangle's position is the remote pointer's.
#pragma once

#include "viewer/core/PseudoDecoder.h"

class PointerPosDecoder : public PseudoDecoder {
 public:
  explicit PointerPosDecoder(LogWriter* logWriter) : PseudoDecoder(logWriter, kPointerPos) {}
};
