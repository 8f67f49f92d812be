/*
 * Passes reads and writes on to the socket, whose exceptions reach the caller unchanged.
 */
#include "viewer/core/SocketStream.h"

#include <cstdint>

#include "viewer/core/IOException.h"

SocketStream::SocketStream(SocketIPv4* socket) : m_socket(socket) {}

SocketStream::~SocketStream() {}

size_t SocketStream::read(void* buffer, size_t count) {
  // A larger size would not survive the cast to int.
  if (count > INT32_MAX) throw IOException(L"Wanted size too big.");
  // The socket treats a result of 0 as an error, so an empty request must not reach it.
  if (count == 0) return 0;
  return static_cast<size_t>(m_socket->receive(buffer, static_cast<int>(count)));
}

size_t SocketStream::write(const void* buffer, size_t count) {
  if (count > INT32_MAX) throw IOException(L"Size of buffer is too big.");
  if (count == 0) return 0;
  return static_cast<size_t>(m_socket->send(buffer, static_cast<int>(count)));
}

void SocketStream::close() { m_socket->close(); }
