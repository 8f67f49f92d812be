// Base of the RFB decoders; its own decode() is the Raw encoding. Every rectangle and every
// count a server sends is checked here before a byte of the frame buffer is written: a violation
// throws Exception and leaves the buffer's memory untouched outside the rectangle.
#pragma once

#include <cstdint>

#include "viewer/core/FrameBuffer.h"
#include "viewer/core/LogWriter.h"
#include "viewer/core/Rect.h"
#include "viewer/core/RfbInputGate.h"

class Decoder {
 public:
  static constexpr int32_t kRaw = 0;
  static constexpr int32_t kCopyRect = 1;
  static constexpr int32_t kRre = 2;
  static constexpr int32_t kHextile = 5;
  static constexpr int32_t kTight = 7;
  static constexpr int32_t kZrle = 16;
  static constexpr int32_t kDesktopSize = -223;
  static constexpr int32_t kLastRect = -224;
  static constexpr int32_t kPointerPos = -232;
  static constexpr int32_t kRichCursor = -239;

  explicit Decoder(LogWriter* logWriter);
  virtual ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Reads the rectangle's data from input and draws it into frameBuffer.
  virtual void decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect);
  virtual int32_t encodingCode() const;
  virtual bool isPseudoEncoding() const;

 protected:
  // Throws Exception with text unless rect lies inside the buffer and the buffer holds pixels of
  // 1, 2 or 4 bytes.
  static void checkRect(const FrameBuffer* frameBuffer, const Rect& rect, const wchar_t* text);
  // One pixel of bytesPerPixel bytes as sent, kept in machine order so that storing its low
  // bytes gives back the bytes read.
  static uint32_t readPixel(RfbInputGate* input, int bytesPerPixel) {
    uint32_t pixel = 0;
    input->readFully(&pixel, static_cast<size_t>(bytesPerPixel));
    return pixel;
  }

  LogWriter* m_logWriter;
};
