/*
 * Keeps the bytes in a circular buffer whose power-of-two size lets a mask do the wrapping, so a
 * stretch that crosses the end is copied in two pieces.
 */
#include "transport/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kMinCapacityBytes = 4096;
}

void ByteRing::Grow(size_t needed) {
  size_t capacity = std::max(m_buffer.size(), kMinCapacityBytes);
  while (capacity < needed) capacity *= 2;
  if (capacity == m_buffer.size()) return;
  std::vector<uint8_t> bigger(capacity);
  // Copying out puts wrapped bytes back in order, so the new storage starts at head 0; it must
  // happen before the swap.
  CopyOut(0, bigger.data(), m_size);
  m_buffer.swap(bigger);
  m_head = 0;
}

bool ByteRing::Append(const uint8_t* data, size_t length) {
  if (length > space()) return false;
  if (length == 0) return true;
  if (m_size + length > m_buffer.size()) Grow(m_size + length);
  const size_t mask = m_buffer.size() - 1;
  size_t tail = (m_head + m_size) & mask;
  // With 4096 bytes of storage, a tail at 4000 and a length of 200, 96 bytes go to the end and 104
  // to the start.
  size_t first = std::min(length, m_buffer.size() - tail);
  std::memcpy(m_buffer.data() + tail, data, first);
  std::memcpy(m_buffer.data(), data + first, length - first);
  m_size += length;
  return true;
}

bool ByteRing::CopyOut(size_t offset, uint8_t* out, size_t length) const {
  if (offset > m_size || length > m_size - offset) return false;
  if (length == 0) return true;
  const size_t mask = m_buffer.size() - 1;
  size_t start = (m_head + offset) & mask;
  size_t first = std::min(length, m_buffer.size() - start);
  std::memcpy(out, m_buffer.data() + start, first);
  std::memcpy(out + first, m_buffer.data(), length - first);
  return true;
}

size_t ByteRing::Consume(size_t length) {
  length = std::min(length, m_size);
  if (length == 0) return 0;
  m_head = (m_head + length) & (m_buffer.size() - 1);
  m_size -= length;
  if (m_size == 0) m_head = 0;
  return length;
}

void ByteRing::Clear() {
  m_head = 0;
  m_size = 0;
}
