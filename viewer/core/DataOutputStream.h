// Typed big-endian writes over any stream, and texts as a u32 byte count followed by UTF-8 bytes
// that include one terminating zero byte. The target is not owned.
#pragma once

#include <cstdint>

#include "platform/base/byte_order.h"
#include "viewer/core/OutputStream.h"
#include "viewer/core/StringStorage.h"

class DataOutputStream : public OutputStream {
 public:
  explicit DataOutputStream(OutputStream* target);
  ~DataOutputStream() override;

  size_t write(const void* buffer, size_t size) override;
  void flush() override;
  // Writes until all size bytes are gone.
  virtual void writeFully(const void* buffer, size_t size);

  void writeUInt8(uint8_t value) { writeFully(&value, 1); }
  void writeUInt16(uint16_t value) {
    uint8_t b[2];
    byte_order::StoreBe16(b, value);
    writeFully(b, 2);
  }
  void writeUInt32(uint32_t value) {
    uint8_t b[4];
    byte_order::StoreBe32(b, value);
    writeFully(b, 4);
  }
  void writeUInt64(uint64_t value) {
    uint8_t b[8];
    byte_order::StoreBe64(b, value);
    writeFully(b, 8);
  }
  void writeInt8(int8_t value) { writeUInt8(static_cast<uint8_t>(value)); }
  void writeInt16(int16_t value) { writeUInt16(static_cast<uint16_t>(value)); }
  void writeInt32(int32_t value) { writeUInt32(static_cast<uint32_t>(value)); }
  void writeInt64(int64_t value) { writeUInt64(static_cast<uint64_t>(value)); }

  // The count written includes the terminating zero byte: the empty text is 00 00 00 01 00.
  void writeUtf8(const wchar_t* text);

 protected:
  OutputStream* m_target;
};
