// Server bytes for the frame-buffer and decoder tests and benchmarks: bytes as a server sends
// them, a gate that reads them, and frame buffers in the two formats the viewer asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/RfbInputGate.h"

namespace rfbtest {

// Big-endian building of server data.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& u8(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  // A pixel of n bytes, least significant first (the machine order of the frame buffer).
  Bytes& pixel(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) u8(v >> (8 * i));
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
};

// A gate over a copy of the bytes; reading past them throws IOException.
class ByteGate {
 public:
  explicit ByteGate(std::vector<uint8_t> bytes)
      : m_bytes(std::move(bytes)),
        m_stream(m_bytes.data(), m_bytes.size()),
        m_gate(std::make_unique<RfbInputGate>(&m_stream)) {}
  RfbInputGate* gate() { return m_gate.get(); }
  size_t left() const { return m_stream.getAvailable(); }

 private:
  std::vector<uint8_t> m_bytes;
  ByteArrayInputStream m_stream;
  std::unique_ptr<RfbInputGate> m_gate;
};

inline std::unique_ptr<FrameBuffer> MakeFrameBuffer(int width, int height, const PixelFormat& format,
                                                    uint8_t fill = 0) {
  auto fb = std::make_unique<FrameBuffer>();
  Dimension d(width, height);
  fb->setProperties(&d, &format);
  if (fb->getBuffer()) memset(fb->getBuffer(), fill, fb->getBufferSize());
  return fb;
}

inline uint32_t PixelAt(const FrameBuffer* fb, int x, int y) {
  uint32_t v = 0;
  memcpy(&v, fb->getPixelAddress(x, y), fb->getBytesPerPixel());
  return v;
}

}  // namespace rfbtest
