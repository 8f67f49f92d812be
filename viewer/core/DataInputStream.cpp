#include "viewer/core/DataInputStream.h"

#include <vector>

#include "viewer/core/IOException.h"

namespace {

// A text's bytes are read in pieces of this size, so that a count the peer lied about costs no
// more memory than the bytes that really arrive.
const size_t kUtf8Piece = 64 * 1024;

}  // namespace

DataInputStream::DataInputStream(InputStream* source)
    : m_source(source), m_buffered(dynamic_cast<BufferedInputStream*>(source)) {}

DataInputStream::~DataInputStream() = default;

size_t DataInputStream::read(void* buffer, size_t size) { return m_source->read(buffer, size); }

void DataInputStream::readFully(void* buffer, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  if (m_buffered && m_buffered->takeBuffered(p, size)) return;
  while (size > 0) {
    size_t got = m_source->read(p, size);
    if (got == 0 || got > size) throw IOException(L"The source stream returned no data");
    p += got;
    size -= got;
  }
}

void DataInputStream::readUtf8(StringStorage* out) {
  uint32_t count = readUInt32();
  if (count == 0) {
    out->setString(L"");
    return;
  }
  if (count > kMaxUtf8Bytes) {
    StringStorage message;
    message.format(L"Text of %u bytes is longer than allowed", count);
    throw IOException(message.getString());
  }
  std::vector<char> bytes;
  size_t have = 0;
  while (have < count) {
    size_t piece = count - have < kUtf8Piece ? count - have : kUtf8Piece;
    bytes.resize(have + piece);
    readFully(bytes.data() + have, piece);
    have += piece;
  }
  out->fromUtf8(bytes.data(), bytes.size());
}
