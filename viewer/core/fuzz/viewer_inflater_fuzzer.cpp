// Arbitrary compressed pieces into one inflate stream, as a server's rectangles arrive.
#include <cstddef>
#include <cstdint>

#include "viewer/core/Inflater.h"
#include "viewer/core/ZLibException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Inflater inflater;
  size_t at = 0;
  while (at + 3 <= size) {
    // The length is big-endian: header bytes 10 05 02 in hex give 4101 % 4096 = 5 compressed bytes
    // and an unpacked size of 512.
    size_t pieceSize = (data[at] << 8 | data[at + 1]) % 4096;
    size_t unpacked = static_cast<size_t>(data[at + 2]) * 256;
    at += 3;
    if (pieceSize > size - at) pieceSize = size - at;
    inflater.setInput(reinterpret_cast<const char*>(data + at), pieceSize);
    inflater.setUnpackedSize(unpacked);
    // A refused piece does not end the run; the next one goes to the same inflater.
    try {
      inflater.inflate();
      // The volatile store keeps the read of the last output byte from being optimised away.
      volatile char sink = inflater.getOutputSize() ? inflater.getOutput()[inflater.getOutputSize() - 1] : 0;
      (void)sink;
    } catch (const ZLibException&) {
    }
    at += pieceSize;
  }
  return 0;
}
