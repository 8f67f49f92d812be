// Collects small protocol writes into one send of the wrapped stream. A write that would not fit
// flushes what is held and then goes straight through, so large blocks are never copied.
// Unflushed bytes are dropped on destruction. The wrapped stream is not owned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/core/DataOutputStream.h"
#include "viewer/core/OutputStream.h"

class BufferedOutputStream : public OutputStream {
 public:
  static constexpr size_t kBufferSize = 1400;

  explicit BufferedOutputStream(OutputStream* target);
  ~BufferedOutputStream() override;

  size_t write(const void* buffer, size_t size) override;
  // Sends the held bytes; does not flush the wrapped stream.
  void flush() override;

  size_t getBufferedSize() const { return m_used; }

 private:
  DataOutputStream* m_output;
  uint8_t m_buffer[kBufferSize];
  size_t m_used = 0;
};
