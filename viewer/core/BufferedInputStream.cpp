/*
 * Keeps bytes read ahead between m_pos and m_end and asks the source only when none are left.
 */
#include "viewer/core/BufferedInputStream.h"

#include "viewer/core/IOException.h"

BufferedInputStream::BufferedInputStream(InputStream* source, size_t capacity)
    : m_source(source), m_buffer(capacity == 0 ? 1 : capacity) {}

BufferedInputStream::~BufferedInputStream() = default;

size_t BufferedInputStream::read(void* buffer, size_t size) {
  if (size == 0) return 0;
  if (m_pos == m_end) {
    // Nothing is buffered at this point, so going past the buffer keeps the byte order.
    if (size >= m_buffer.size()) return m_source->read(buffer, size);
    size_t got = m_source->read(m_buffer.data(), m_buffer.size());
    if (got == 0 || got > m_buffer.size()) throw IOException(L"The source stream returned no data");
    m_pos = 0;
    m_end = got;
  }
  // May return less than asked: with 3 bytes left, a request for 8 gets 3.
  size_t n = m_end - m_pos < size ? m_end - m_pos : size;
  std::memcpy(buffer, m_buffer.data() + m_pos, n);
  m_pos += n;
  return n;
}
