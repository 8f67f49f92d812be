// The tile loops' vector forms against the portable ones: the same pixels for every width, row
// alignment and streaming choice, nothing written outside the tile, nothing read past the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "viewer/core/TileUnpack.h"

namespace {

const uint8_t kGuard = 0xEE;

// A tile's target: rows of stride bytes, in a buffer on a 64-byte boundary so that two targets of
// one shape compare byte for byte; the tile starts offset bytes past a 32-byte boundary, a guard
// row below the buffer's start, and every byte it must not write holds kGuard.
struct Target {
  Target(size_t offset, size_t stride, int height)
      : offset(offset), stride(stride), size(((stride + 31) & ~size_t(31)) + stride * (height + 1) + 64),
        bytes(static_cast<uint8_t*>(::operator new[](size, std::align_val_t(64)))) {
    std::memset(bytes.get(), kGuard, size);
  }
  uint8_t* tile() const { return bytes.get() + ((stride + 31) & ~size_t(31)) + offset; }
  bool operator==(const Target& other) const { return size == other.size && std::memcmp(bytes.get(), other.bytes.get(), size) == 0; }
  struct Free {
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
  };
  size_t offset;
  size_t stride;
  size_t size;
  std::unique_ptr<uint8_t[], Free> bytes;
};

struct Shape {
  int width;
  int height;
  size_t offset;  // of the first pixel from a 32-byte boundary
  size_t stride;
};

const Shape kShapes[] = {
    {1, 1, 0, 64},     {3, 2, 0, 64},      {7, 3, 4, 64},     {8, 2, 0, 32},     {9, 4, 0, 64},
    {15, 2, 12, 96},   {16, 3, 0, 64},     {31, 2, 0, 160},   {32, 5, 0, 128},   {33, 2, 0, 160},
    {63, 3, 4, 288},   {64, 64, 0, 256},   {64, 7, 0, 7680},  {64, 3, 4, 7684},  {40, 2, 0, 168},
};

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// Runs both forms on identical targets and compares every byte, guards included.
template <typename Run>
void ExpectSame(const Shape& s, Run run) {
  Target portable(s.offset, s.stride, s.height), fastest(s.offset, s.stride, s.height);
  run(tileunpack::Portable(), portable.tile(), false);
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "streamed" : "stored");
    std::memset(fastest.bytes.get(), kGuard, fastest.size);
    run(tileunpack::Fastest(), fastest.tile(), stream);
    tileunpack::Fence();
    ASSERT_TRUE(portable == fastest);
  }
  // The portable form wrote the tile's pixels and nothing else.
  for (int y = -1; y <= s.height; ++y) {
    const uint8_t* row = portable.tile() + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(s.stride);
    const bool inside = y >= 0 && y < s.height;
    if (!inside) {
      for (size_t x = 0; x < size_t(s.width) * 4; ++x) ASSERT_EQ(row[x], kGuard) << "row " << y;
    } else if (size_t(s.width) * 4 < s.stride) {
      ASSERT_EQ(row[s.width * 4], kGuard) << "row " << y;
    }
  }
}

TEST(TileUnpack, VectorFormsGiveThePortablePixels) {
  SCOPED_TRACE(tileunpack::FastestIsVector() ? "vector" : "portable only");
  const uint32_t palette[4] = {0x00102030u, 0x00A0B0C0u, 0x00FFFFFFu, 0x00010203u};
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " at +" << s.offset << ", stride " << s.stride);
    for (int bits : {1, 2}) {
      for (size_t size : {size_t(2), size_t(3), size_t(4)}) {
        if ((bits == 1) != (size == 2)) continue;
        SCOPED_TRACE(size);
        const size_t rowBytes = (size_t(s.width) * bits + 7) / 8;
        std::vector<uint8_t> in = Random(rowBytes * s.height, s.width * 31 + bits);
        // With 3 colours every index 3 is cleared to 2, so the tile is sound.
        if (size == 3) {
          for (auto& b : in) {
            for (int k = 0; k < 8; k += 2) {
              if (((b >> k) & 3) == 3) b = static_cast<uint8_t>(b & ~(1 << k));
            }
          }
        }
        bool okPortable = true, okFastest = true;
        ExpectSame(s, [&](const tileunpack::Unpackers& u, uint8_t* out, bool stream) {
          const tileunpack::IndexTile t{in.data(), rowBytes, s.width, s.height, palette, size, out, s.stride, stream};
          bool& ok = &u == &tileunpack::Portable() ? okPortable : okFastest;
          ok = bits == 1 ? u.indexes1(t) : u.indexes2(t);
        });
        EXPECT_TRUE(okPortable);
        EXPECT_TRUE(okFastest);
      }
    }
    for (int shift : {0, 8}) {
      SCOPED_TRACE(shift);
      // The data ends right after the tile's last pixel: a vector load past it would be caught.
      const std::vector<uint8_t> in = Random(size_t(s.width) * s.height * 3, s.width + shift);
      auto exact = std::make_unique<uint8_t[]>(in.size());
      std::memcpy(exact.get(), in.data(), in.size());
      ExpectSame(s, [&](const tileunpack::Unpackers& u, uint8_t* out, bool stream) {
        u.compact({exact.get(), exact.get() + in.size(), s.width, s.height, shift, out, s.stride, stream});
      });
    }
    ExpectSame(s, [&](const tileunpack::Unpackers& u, uint8_t* out, bool stream) {
      u.fill({s.width, s.height, 0x00C0FFEEu, out, s.stride, stream});
    });
  }
}

TEST(TileUnpack, AnIndexPastThePaletteIsReportedWhereverItLies) {
  const uint32_t palette[4] = {1, 2, 3, 4};
  for (const Shape& s : kShapes) {
    const size_t rowBytes = (size_t(s.width) * 2 + 7) / 8;
    // Every pixel at index 0 but one at index 3, past a palette of 3: first, in the middle, last.
    for (int at : {0, s.width * s.height / 2, s.width * s.height - 1}) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", index at " << at);
      std::vector<uint8_t> in(rowBytes * s.height, 0);
      const int x = at % s.width, y = at / s.width;
      in[rowBytes * y + x / 4] |= static_cast<uint8_t>(3 << (6 - 2 * (x % 4)));
      for (const tileunpack::Unpackers* u : {&tileunpack::Portable(), &tileunpack::Fastest()}) {
        Target target(s.offset, s.stride, s.height);
        for (bool stream : {false, true}) {
          EXPECT_FALSE(u->indexes2({in.data(), rowBytes, s.width, s.height, palette, 3, target.tile(), s.stride, stream}));
        }
        tileunpack::Fence();
      }
    }
  }
}

}  // namespace
