// Reads the RFB server's stream one whole message at a time without decoding it, so that the
// customer's program can put messages of its own between two of the server's: every rectangle's
// length is found from its encoding's headers (Raw, CopyRect, RRE, Hextile, Tight, ZRLE and the
// cursor, desktop-size, pointer-position and last-rectangle pseudo-encodings: what the agent's
// engine asks for). Pixel sizes follow the format of ServerInit or the last SetPixelFormat the
// agent sent; the engine changes the format only with no update outstanding, so the format an
// update is read with is the one the server wrote it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace customersim {

// Where the bytes come from: read gives exactly n bytes or false when the stream ended.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool read(void* bytes, size_t n) = 0;
};

struct ServerPixelFormat {
  int bitsPerPixel = 32;
  int depth = 24;
  bool trueColour = true;
  uint16_t redMax = 255, greenMax = 255, blueMax = 255;
};

class ServerStreamReader {
 public:
  explicit ServerStreamReader(ByteSource* source) : m_source(source) {}

  // ServerInit; its pixel format becomes the current one.
  bool readServerInit();
  // One whole server message. False at the end of the stream or on a message whose length
  // cannot be found; error() then says which.
  bool readMessage();
  const std::string& error() const { return m_error; }

  // From the agent's SetPixelFormat (any thread).
  void setPixelFormat(const ServerPixelFormat& format);
  // The 16 bytes of a pixel format on the wire.
  static ServerPixelFormat parsePixelFormat(const uint8_t bytes[16]);

  uint64_t messages() const { return m_messages; }

 private:
  bool fail(const std::string& why);
  bool readBytes(void* bytes, size_t n);
  bool skip(uint64_t n);
  bool u8(uint32_t* v);
  bool u16(uint32_t* v);
  bool u32(uint32_t* v);
  bool readUpdate();
  bool readRectangle(bool* last);
  bool readHextile(uint32_t width, uint32_t height);
  bool readTight(uint32_t width, uint32_t height);
  bool readCompactLength(uint32_t* length);

  ByteSource* m_source;
  std::mutex m_formatLock;
  ServerPixelFormat m_pending;
  // The format of the update being read.
  int m_bytesPerPixel = 4;
  int m_tightPixelBytes = 3;
  std::string m_error;
  uint64_t m_messages = 0;
};

}  // namespace customersim
