// RRE: a background pixel for the rectangle and a list of single-colour subrectangles.
#pragma once

#include <vector>

#include "viewer/core/Decoder.h"

class RreDecoder : public Decoder {
 public:
  explicit RreDecoder(LogWriter* logWriter) : Decoder(logWriter) {}
  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return kRre; }

 private:
  template <int Bpp>
  static void drawBatch(const uint8_t* p, uint32_t n, const PixelRows& rows, int left, int top, int width, int height);

  std::vector<uint8_t> m_batch;
};
