// Typed reads, length-prefixed UTF-8 texts and UTF-16LE texts from arbitrary bytes, through the read-ahead buffer in
// pieces the first byte chooses.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/utf.h"
#include "viewer/core/BufferedInputStream.h"
#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/DataInputStream.h"
#include "viewer/core/Exception.h"

namespace {

// Returns at most m_piece bytes per read, so the buffer above it has to cope with short reads. The
// source is not owned and must outlive it.
class PieceStream : public InputStream {
 public:
  PieceStream(InputStream* source, size_t piece) : m_source(source), m_piece(piece) {}
  size_t read(void* buffer, size_t size) override { return m_source->read(buffer, size < m_piece ? size : m_piece); }

 private:
  InputStream* m_source;
  size_t m_piece;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The low four bits give pieces of 1 to 16 bytes and the high four a buffer argument of 7 to 22:
  // 0x35 gives 6 and 10.
  size_t piece = (data[0] & 15) + 1;
  ByteArrayInputStream bytes(data + 1, size - 1);
  PieceStream pieces(&bytes, piece);
  BufferedInputStream buffer(&pieces, 7 + (data[0] >> 4));
  DataInputStream in(&buffer);
  try {
    // Each pass takes at least the kind byte, so the loop ends with the exception thrown when the
    // input runs out.
    for (;;) {
      uint8_t kind = in.readUInt8();
      switch (kind % 7) {
        case 0: in.readUInt16(); break;
        case 1: in.readUInt32(); break;
        case 2: in.readInt64(); break;
        case 3: {
          StringStorage text;
          in.readUtf8(&text);
          std::vector<char> back;
          text.toUtf8(&back);
          break;
        }
        case 4: {
          char block[40];
          // The remainder is at most 39, so it fits the block.
          in.readFully(block, kind % 40);
          break;
        }
        case 5: {
          char units[33];
          // Odd counts occur too: kind 40 gives 7 bytes, which is three units and a half.
          size_t n = kind % 33;
          in.readFully(units, n);
          std::wstring text = utf::WideFromUtf16Le(units, n);
          std::string back;
          utf::AppendUtf16Le(text.c_str(), text.size(), back, utf::Surrogates::kJoinPairs);
          break;
        }
        default: in.readInt8(); break;
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
