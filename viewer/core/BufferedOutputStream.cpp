#include "viewer/core/BufferedOutputStream.h"

#include <cstring>

BufferedOutputStream::BufferedOutputStream(OutputStream* target) : m_output(new DataOutputStream(target)) {}

BufferedOutputStream::~BufferedOutputStream() { delete m_output; }

size_t BufferedOutputStream::write(const void* buffer, size_t size) {
  if (size < kBufferSize - m_used) {
    std::memcpy(m_buffer + m_used, buffer, size);
    m_used += size;
    return size;
  }
  flush();
  m_output->writeFully(buffer, size);
  return size;
}

void BufferedOutputStream::flush() {
  if (m_used == 0) return;
  // Emptied first: a failed send must not leave the bytes to be sent again after later ones.
  size_t used = m_used;
  m_used = 0;
  m_output->writeFully(m_buffer, used);
}
