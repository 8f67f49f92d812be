// The common body of the decoder fuzz targets. Input: one byte of options (bit 0: the 8-bit
// format, else full colour), the frame buffer's width and height (one byte each, 0 meaning 1),
// then FramebufferUpdate messages as a server sends them, with rectangles of the target's encoding
// (and Raw). Decoders keep their state (zlib streams) from rectangle to rectangle, as in a session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/Exception.h"
#include "viewer/core/RfbInputGate.h"
#include "testing/rfbkit/update_reader.h"

inline int FuzzDecoder(int32_t encoding, const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  PixelFormat format = (data[0] & 1) ? PixelFormat::eightBit() : PixelFormat::fullColor();
  Dimension dimension(data[1] ? data[1] : 1, data[2] ? data[2] : 1);
  FrameBuffer fb;
  if (!fb.setProperties(&dimension, &format)) return 0;
  std::memset(fb.getBuffer(), 0, fb.getBufferSize());
  ByteArrayInputStream stream(data + 3, size - 3);
  RfbInputGate gate(&stream);
  LogWriter log(nullptr);
  rfbtest::UpdateReader reader(&log);
  reader.allowOnly(encoding);
  try {
    while (stream.getAvailable() > 0) reader.readUpdate(&gate, &fb);
  } catch (const Exception&) {
    // Refusing bad data with an Exception is the expected outcome.
  }
  return 0;
}
