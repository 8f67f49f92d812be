/*
 * Hands out the caller's buffer from front to back by counting down the bytes left.
 */
#include "viewer/core/ByteArrayInputStream.h"

#include <cstring>

#include "viewer/core/IOException.h"

ByteArrayInputStream::ByteArrayInputStream(const void* buffer, size_t size)
    : m_buffer(static_cast<const char*>(buffer)), m_size(size), m_left(size) {}

ByteArrayInputStream::~ByteArrayInputStream() = default;

size_t ByteArrayInputStream::read(void* buffer, size_t size) {
  if (m_left == 0) throw IOException(L"End of stream reached");
  size_t n = size < m_left ? size : m_left;
  // The position is the size less what is left: 10 bytes with 4 left copies from offset 6.
  std::memcpy(buffer, m_buffer + (m_size - m_left), n);
  m_left -= n;
  return n;
}
