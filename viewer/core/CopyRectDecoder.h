// CopyRect: the rectangle is a copy of another area of the same frame buffer.
#pragma once

#include "viewer/core/Decoder.h"

class CopyRectDecoder : public Decoder {
 public:
  explicit CopyRectDecoder(LogWriter* logWriter) : Decoder(logWriter) {}
  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return kCopyRect; }
};
