// Base of the pseudo-encodings: they appear in SetEncodings only; the engine handles their
// rectangles itself, so decode() is never their job.
#pragma once

#include "viewer/core/Decoder.h"

class PseudoDecoder : public Decoder {
 public:
  PseudoDecoder(LogWriter* logWriter, int32_t code) : Decoder(logWriter), m_code(code) {}
  void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) override;
  int32_t encodingCode() const override { return m_code; }

 protected:
  int32_t m_code;
};
