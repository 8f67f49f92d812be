#include "viewer/core/Deflater.h"

#include <climits>
#include <cstring>

#include "viewer/core/ZLibException.h"

namespace {
constexpr int kWindowBits = 15;
// A stored block holds at most this many bytes behind its five: a byte of block type, which stays
// byte-aligned in a stream of stored blocks, then the length and its complement, little-endian.
constexpr size_t kMaxStoredBlock = 65535;
constexpr size_t kStoredBlockHead = 5;

void AppendStoredBlockHead(size_t length, std::vector<uint8_t>* out) {
  const uint8_t head[kStoredBlockHead] = {0, uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                                          uint8_t(~length >> 8)};
  out->insert(out->end(), head, head + kStoredBlockHead);
}
}  // namespace

size_t Deflater::storedStreamSize(size_t size) {
  // The header, the blocks, and the empty block of the sync flush.
  return 2 + size + kStoredBlockHead * ((size + kMaxStoredBlock - 1) / kMaxStoredBlock) + kStoredBlockHead;
}

void Deflater::appendStoredStream(const void* data, size_t size, std::vector<uint8_t>* out) {
  out->reserve(out->size() + storedStreamSize(size));
  char header[2];
  zlibHeader(Z_NO_COMPRESSION, header);
  out->push_back(static_cast<uint8_t>(header[0]));
  out->push_back(static_cast<uint8_t>(header[1]));
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t left = size; left > 0;) {
    const size_t n = left < kMaxStoredBlock ? left : kMaxStoredBlock;
    AppendStoredBlockHead(n, out);
    out->insert(out->end(), p, p + n);
    p += n;
    left -= n;
  }
  AppendStoredBlockHead(0, out);
}

void Deflater::reset() {
  if (deflateReset(&m_stream) != Z_OK) throw ZLibException(L"Deflate method return error");
  m_headerDue = true;
}

void Deflater::zlibHeader(int level, char out[2]) {
  // The method and window size, then the level's class (only informative to an inflater) and the
  // check bits that make the pair a multiple of 31.
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | unsigned(levelClass) << 6;
  header += 31 - header % 31;
  out[0] = static_cast<char>(header >> 8);
  out[1] = static_cast<char>(header & 0xFF);
}

Deflater::Deflater(int level) : m_level(level) {
  std::memset(&m_stream, 0, sizeof(m_stream));
  if (deflateInit2(&m_stream, level, Z_DEFLATED, -kWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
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

  size_t header = 0;
  if (m_headerDue) {
    zlibHeader(m_level, m_output.data());
    header = 2;
    m_headerDue = false;
  }
  m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_input));
  m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data() + header);
  m_stream.avail_out = static_cast<uInt>(capacity - header);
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
