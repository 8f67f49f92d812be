// Typed big-endian reads over any stream, and texts as a u32 byte count followed by UTF-8 bytes.
// The source is not owned. Over a BufferedInputStream, reads are served from its buffer directly.
#pragma once

#include <cstdint>

#include "platform/base/byte_order.h"
#include "viewer/core/BufferedInputStream.h"
#include "viewer/core/InputStream.h"
#include "viewer/core/StringStorage.h"

class DataInputStream : public InputStream {
 public:
  // A received text longer than this is refused: the count comes from the peer.
  static constexpr uint32_t kMaxUtf8Bytes = 64u * 1024 * 1024;

  explicit DataInputStream(InputStream* source);
  ~DataInputStream() override;

  size_t read(void* buffer, size_t size) override;
  // Reads until size bytes have arrived.
  virtual void readFully(void* buffer, size_t size);

  uint8_t readUInt8() {
    uint8_t b[1];
    readBytes(b, 1);
    return b[0];
  }
  uint16_t readUInt16() {
    uint8_t b[2];
    readBytes(b, 2);
    return byte_order::LoadBe16(b);
  }
  uint32_t readUInt32() {
    uint8_t b[4];
    readBytes(b, 4);
    return byte_order::LoadBe32(b);
  }
  uint64_t readUInt64() {
    uint8_t b[8];
    readBytes(b, 8);
    return byte_order::LoadBe64(b);
  }
  int8_t readInt8() { return static_cast<int8_t>(readUInt8()); }
  int16_t readInt16() { return static_cast<int16_t>(readUInt16()); }
  int32_t readInt32() { return static_cast<int32_t>(readUInt32()); }
  int64_t readInt64() { return static_cast<int64_t>(readUInt64()); }

  // A count of 0 is the empty text; otherwise exactly count bytes, converted from UTF-8 (a zero
  // byte ends the text). Throws IOException for a count above kMaxUtf8Bytes.
  void readUtf8(StringStorage* out);

 protected:
  InputStream* m_source;

 private:
  // Typed reads go through readFully so that a derived gate sees every byte it hands out.
  void readBytes(uint8_t* buffer, size_t size) { readFully(buffer, size); }

  BufferedInputStream* m_buffered;
};
