#include "viewer/core/Deflater.h"

#include <climits>
#include <cstring>

#include "viewer/core/ZLibException.h"

void Deflater::reset() {
  if (deflateReset(&m_stream) != Z_OK) throw ZLibException(L"Deflate method return error");
}

Deflater::Deflater(int level) : m_level(level) {
  std::memset(&m_stream, 0, sizeof(m_stream));
  if (deflateInit2(&m_stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw ZLibException(L"Deflate method return error");
  }
}

void Deflater::setLevel(int level) {
  if (level == m_level) return;
  // Every input ended with a sync flush, so zlib has nothing left to emit for the old level; it
  // is given room all the same, and anything it did emit would be lost from the stream.
  Bytef room[64];
  m_stream.next_out = room;
  m_stream.avail_out = sizeof(room);
  const int result = deflateParams(&m_stream, level, Z_DEFAULT_STRATEGY);
  const bool emitted = m_stream.avail_out != sizeof(room);
  m_stream.next_out = nullptr;
  m_stream.avail_out = 0;
  if (result != Z_OK || emitted) throw ZLibException(L"Deflate method return error");
  m_level = level;
}

Deflater::~Deflater() { deflateEnd(&m_stream); }

void Deflater::setInput(const char* data, size_t size) {
  m_input = data;
  m_inputSize = size;
}

void Deflater::deflate() { deflate(m_inputSize, [] {}); }

void Deflater::deflate(size_t piece, const std::function<void()>& between) {
  size_t capacity = m_inputSize + m_inputSize / 100 + 1024;
  if (capacity > UINT_MAX) throw ZLibException(L"Not enough buffer size for data compression");
  if (m_output.size() < capacity) m_output.resize(capacity);
  m_outputSize = 0;
  if (piece == 0) piece = m_inputSize;

  m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_input));
  m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
  m_stream.avail_out = static_cast<uInt>(capacity);
  size_t left = m_inputSize;
  int result = Z_OK;
  size_t leftOver = 0;
  for (;;) {
    const size_t now = left < piece ? left : piece;
    left -= now;
    m_stream.avail_in = static_cast<uInt>(now);
    result = ::deflate(&m_stream, left == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    leftOver = m_stream.avail_in;
    if ((result != Z_OK && result != Z_BUF_ERROR) || leftOver != 0 || left == 0) break;
    between();
  }
  m_outputSize = capacity - m_stream.avail_out;
  m_stream.next_in = nullptr;
  m_stream.avail_in = 0;

  // Z_BUF_ERROR only says no progress was possible (nothing new to compress); it is not a failure.
  if (result != Z_OK && result != Z_BUF_ERROR) throw ZLibException(L"Deflate method return error");
  if (leftOver != 0) throw ZLibException(L"Not enough buffer size for data compression");
}
