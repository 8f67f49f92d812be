// Reads from a caller's buffer, which is not copied and must outlive the stream.
#pragma once

#include <cstddef>

#include "viewer/core/InputStream.h"

class ByteArrayInputStream : public InputStream {
 public:
  ByteArrayInputStream(const void* buffer, size_t size);
  ~ByteArrayInputStream() override;

  // Throws IOException "End of stream reached" when no byte is left.
  size_t read(void* buffer, size_t size) override;

  size_t getAvailable() const { return m_left; }

 private:
  const char* m_buffer;
  size_t m_size;
  size_t m_left;
};
