// One zlib stream as a server keeps it for an encoding: each piece compressed with a sync flush,
// the stream going on from one piece to the next (a rectangle's data continues the last one's).
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rfbtest {

class ServerZlibStream {
 public:
  explicit ServerZlibStream(int level = 6) { deflateInit(&m_z, level); }
  ~ServerZlibStream() { deflateEnd(&m_z); }
  ServerZlibStream(const ServerZlibStream&) = delete;
  ServerZlibStream& operator=(const ServerZlibStream&) = delete;

  std::vector<uint8_t> compress(const void* data, size_t size) {
    std::vector<uint8_t> out;
    m_z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    m_z.avail_in = static_cast<uInt>(size);
    // Until the flush has room to finish: all input taken and output space left over.
    do {
      const size_t have = out.size();
      out.resize(have + size + 1024);
      m_z.next_out = out.data() + have;
      m_z.avail_out = static_cast<uInt>(out.size() - have);
      deflate(&m_z, Z_SYNC_FLUSH);
      out.resize(out.size() - m_z.avail_out);
    } while (m_z.avail_out == 0);
    return out;
  }
  std::vector<uint8_t> compress(const std::vector<uint8_t>& data) { return compress(data.data(), data.size()); }

 private:
  z_stream m_z{};
};

}  // namespace rfbtest
