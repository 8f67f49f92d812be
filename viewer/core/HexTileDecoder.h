// Hextile: 16 x 16 tiles, each raw or a background with foreground subrectangles. Background and
// foreground carry over from tile to tile within a rectangle.
#pragma once

#include "viewer/core/Decoder.h"

class HexTileDecoder : public Decoder {
 public:
  explicit HexTileDecoder(LogWriter* logWriter) : Decoder(logWriter) {}
  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return kHextile; }

 private:
  uint8_t m_subrects[255 * 6];
};
