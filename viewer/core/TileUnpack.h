// The inner loops of ZRLE's commonest tiles, for 32-bit frame-buffer pixels: packed palette
// indexes of 1 and 2 bits, rows of 3-byte compact pixels, and solid areas. A tile spends most of
// its time in the stores of these loops, so where the processor has 32-byte vector registers they
// are used, chosen once at start-up; the portable forms give the same pixels everywhere else.
//
// A tile marked stream is written past the caches (non-temporal stores) where its rows are
// aligned for them: the decoder asks for it in rectangles larger than a core's own cache, whose
// lines would be gone again before anything reads them, and fetching each line for ownership
// first only to overwrite it doubles the memory traffic. A decoder that streams calls Fence()
// before it reports the rectangle drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tileunpack {

// One row of a packed-palette tile: Bits per index, most significant first, into pixels of
// Bytes bytes. False when an index is past the palette's size (checked on the way, without a
// branch; the row's pixels are then not to be used). A palette of 2, 4 or 16 colours has a colour
// for every index, and is unpacked with Checked false.
template <int Bits, int Bytes, bool Checked = true>
bool UnpackRow(const uint8_t* in, int width, const uint32_t* palette, size_t size, uint8_t* out) {
  constexpr int kPerByte = 8 / Bits;
  constexpr uint8_t kMask = (1 << Bits) - 1;
  bool bad = false;
  int x = 0;
  for (; x + kPerByte <= width; x += kPerByte) {
    uint8_t byte = *in++;
#pragma GCC unroll 8
    for (int k = 0; k < kPerByte; ++k, out += Bytes) {
      const size_t index = (byte >> (8 - Bits * (k + 1))) & kMask;
      if constexpr (Checked) bad |= index >= size;
      uint32_t pixel = palette[index];
      std::memcpy(out, &pixel, Bytes);
    }
  }
  if (x < width) {
    uint8_t byte = *in;
    for (int k = 0; x < width; ++k, ++x, out += Bytes) {
      const size_t index = (byte >> (8 - Bits * (k + 1))) & kMask;
      if constexpr (Checked) bad |= index >= size;
      uint32_t pixel = palette[index];
      std::memcpy(out, &pixel, Bytes);
    }
  }
  return !bad;
}

// A tile of packed palette indexes: height rows of rowBytes bytes from in, into 4-byte pixels at
// out, a row every stride bytes. The palette holds size colours (at most 4 here).
struct IndexTile {
  const uint8_t* in;
  size_t rowBytes;
  int width;
  int height;
  const uint32_t* palette;
  size_t size;
  uint8_t* out;
  size_t stride;
  bool stream;
};

// A tile of 3-byte pixels, least significant byte first, into 4-byte pixels shifted left by
// shift (0 or 8). end is the end of the readable data: a vector loop reads a little past the
// pixels it converts, but never past end.
struct CompactTile {
  const uint8_t* in;
  const uint8_t* end;
  int width;
  int height;
  int shift;
  uint8_t* out;
  size_t stride;
  bool stream;
};

// An area of one colour.
struct FillTile {
  int width;
  int height;
  uint32_t pixel;
  uint8_t* out;
  size_t stride;
  bool stream;
};

struct Unpackers {
  // True when every index named a colour; otherwise the tile's pixels are not to be used.
  bool (*indexes1)(const IndexTile& tile);
  bool (*indexes2)(const IndexTile& tile);
  void (*compact)(const CompactTile& tile);
  void (*fill)(const FillTile& tile);
};

// The forms for this processor.
const Unpackers& Fastest();
// Plain C++ for every processor.
const Unpackers& Portable();
// Whether Fastest uses vector code.
bool FastestIsVector();
// Orders the streamed stores before the stores that follow (a lock's release among them).
void Fence();

}  // namespace tileunpack
