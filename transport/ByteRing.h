// A byte queue for the stream buffers: appended at the back, read from the front or at an offset,
// consumed from the front. Storage grows in powers of two up to a fixed limit, so an idle stream
// holds little memory and a busy one never more than its limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteRing {
 public:
  explicit ByteRing(size_t limitBytes) : m_limit(limitBytes) {}

  size_t size() const { return m_size; }
  size_t limit() const { return m_limit; }
  size_t space() const { return m_limit - m_size; }
  bool empty() const { return m_size == 0; }

  // Appends all `length` bytes, or nothing when they do not fit under the limit.
  bool Append(const uint8_t* data, size_t length);
  // Copies `length` bytes starting `offset` bytes after the front; false when they are not all there.
  bool CopyOut(size_t offset, uint8_t* out, size_t length) const;
  // Drops up to `length` bytes from the front; returns how many were dropped.
  size_t Consume(size_t length);
  void Clear();

 private:
  void Grow(size_t needed);

  size_t m_limit;
  std::vector<uint8_t> m_buffer;  // size is 0 or a power of two
  size_t m_head = 0;
  size_t m_size = 0;
};
