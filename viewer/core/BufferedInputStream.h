// Read-ahead over a stream whose read returns what is available (a socket, a file), so that the
// many small typed reads of a decoder cost a copy each instead of a call into the source. A
// DataInputStream over it takes small reads straight from the buffer. The source is not owned.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "viewer/core/InputStream.h"

class BufferedInputStream : public InputStream {
 public:
  static constexpr size_t kDefaultCapacity = 64 * 1024;

  explicit BufferedInputStream(InputStream* source, size_t capacity = kDefaultCapacity);
  ~BufferedInputStream() override;

  // Serves buffered bytes first; an empty buffer is refilled with one read of the source, except
  // for a request of at least the capacity, which goes to the source directly.
  size_t read(void* buffer, size_t size) override;

  size_t getAvailable() const { return m_end - m_pos; }

  // All size bytes from the buffer, or nothing and false when fewer are buffered.
  bool takeBuffered(void* buffer, size_t size) {
    if (m_end - m_pos < size) return false;
    const uint8_t* from = m_buffer.data() + m_pos;
    // The typed reads of the decoders: fixed sizes become single moves instead of a memcpy call.
    switch (size) {
      case 1: *static_cast<uint8_t*>(buffer) = *from; break;
      case 2: std::memcpy(buffer, from, 2); break;
      case 4: std::memcpy(buffer, from, 4); break;
      case 8: std::memcpy(buffer, from, 8); break;
      default: std::memcpy(buffer, from, size); break;
    }
    m_pos += size;
    return true;
  }

 private:
  InputStream* m_source;
  std::vector<uint8_t> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
};
