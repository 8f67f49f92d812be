#include "viewer/core/TileUnpack.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TILEUNPACK_X86 1
#endif

namespace tileunpack {
namespace {

// 4-byte pixels with 1 or 2 bits an index, a nibble at a time: pixels[n] holds the pixels of the
// indexes in nibble n, made once per tile from the palette, and bad[n] whether one of them is
// past the palette.
template <int Bits>
struct NibbleTable {
  static constexpr int kPerNibble = 4 / Bits;
  uint32_t pixels[16][kPerNibble];
  bool bad[16];
  NibbleTable(const uint32_t* palette, size_t size) {
    constexpr uint8_t kMask = (1 << Bits) - 1;
    for (int n = 0; n < 16; ++n) {
      bad[n] = false;
      for (int k = 0; k < kPerNibble; ++k) {
        const size_t index = (n >> (4 - Bits * (k + 1))) & kMask;
        bad[n] = bad[n] || index >= size;
        pixels[n][k] = index < size ? palette[index] : 0;
      }
    }
  }
  bool unpackRow(const uint8_t* in, int width, const uint32_t* palette, size_t size, uint8_t* out) const {
    constexpr int kPerByte = 2 * kPerNibble;
    constexpr size_t kNibbleBytes = sizeof(pixels[0]);
    bool anyBad = false;
    int x = 0;
    for (; x + kPerByte <= width; x += kPerByte, out += 2 * kNibbleBytes) {
      uint8_t byte = *in++;
      anyBad |= bad[byte >> 4] | bad[byte & 15];
      std::memcpy(out, pixels[byte >> 4], kNibbleBytes);
      std::memcpy(out + kNibbleBytes, pixels[byte & 15], kNibbleBytes);
    }
    if (x < width && !UnpackRow<Bits, 4>(in, width - x, palette, size, out)) anyBad = true;
    return !anyBad;
  }
};

template <int Bits>
bool PortableIndexes(const IndexTile& t) {
  const NibbleTable<Bits> table(t.palette, t.size);
  bool ok = true;
  const uint8_t* in = t.in;
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, in += t.rowBytes, out += t.stride) {
    ok &= table.unpackRow(in, t.width, t.palette, t.size, out);
  }
  return ok;
}

// A row of compact pixels with a 32-bit load each, which reads one byte past the pixel, so the
// row's last pixel goes byte by byte.
void CompactRow(const uint8_t* in, int width, int shift, uint8_t* out) {
  int x = 0;
  for (; x + 1 < width; ++x, in += 3, out += 4) {
    uint32_t word;
    std::memcpy(&word, in, 4);
    const uint32_t pixel = (word & 0xFFFFFFu) << shift;
    std::memcpy(out, &pixel, 4);
  }
  if (x < width) {
    const uint32_t pixel = (uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16) << shift;
    std::memcpy(out, &pixel, 4);
  }
}

void PortableFill(const FillTile& t) {
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, out += t.stride) {
    for (int x = 0; x < t.width; ++x) std::memcpy(out + 4 * x, &t.pixel, 4);
  }
}

void PortableCompact(const CompactTile& t) {
  const uint8_t* in = t.in;
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, in += size_t(t.width) * 3, out += t.stride) CompactRow(in, t.width, t.shift, out);
}

#ifdef TILEUNPACK_X86

// Streaming needs every 32-byte store on a 32-byte boundary: the first row's start and the
// distance between rows say whether all of them are.
bool Streamable(bool asked, const uint8_t* out, size_t stride) {
  return asked && ((reinterpret_cast<uintptr_t>(out) | stride) & 31) == 0;
}

template <bool Stream>
__attribute__((target("avx2"), always_inline)) inline void Store(uint8_t* out, __m256i pixels) {
  if constexpr (Stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), pixels);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
  }
}

// Eight pixels a store: bit k of an index byte picks colour 1 or 0 for pixel k. Four index bytes
// are read at once and each tested with its own masks.
template <bool Stream>
__attribute__((target("avx2"))) bool VectorIndexes1(const IndexTile& t) {
  const __m256i bits = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
  const __m256i colour0 = _mm256_set1_epi32(int(t.palette[0]));
  const __m256i colour1 = _mm256_set1_epi32(int(t.palette[1]));
  const int whole = t.width / 8;
  const uint8_t* in = t.in;
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, in += t.rowBytes, out += t.stride) {
    int k = 0;
    for (; k + 4 <= whole; k += 4) {
      uint32_t four;
      std::memcpy(&four, in + k, 4);
      const __m256i word = _mm256_set1_epi32(int(four));
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        const __m256i mine = _mm256_slli_epi32(bits, 8 * j);
        const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(word, mine), mine);
        Store<Stream>(out + 32 * (k + j), _mm256_blendv_epi8(colour0, colour1, set));
      }
    }
    for (; k < whole; ++k) {
      const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(in[k]), bits), bits);
      Store<Stream>(out + 32 * k, _mm256_blendv_epi8(colour0, colour1, set));
    }
    if (whole * 8 < t.width) UnpackRow<1, 4, false>(in + whole, t.width - whole * 8, t.palette, t.size, out + 32 * whole);
  }
  return true;
}

// Eight pixels a store from two index bytes: each lane shifts its index out of the pair and looks
// its colour up in the palette, held in a register.
template <bool Stream>
__attribute__((target("avx2"))) bool VectorIndexes2(const IndexTile& t) {
  uint32_t colours[8] = {};
  for (size_t i = 0; i < t.size && i < 4; ++i) colours[i] = t.palette[i];
  const __m256i palette = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
  const __m256i shifts = _mm256_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0);
  const __m256i mask = _mm256_set1_epi32(3);
  const __m256i last = _mm256_set1_epi32(int(t.size) - 1);
  __m256i bad = _mm256_setzero_si256();
  bool tailOk = true;
  const int whole = t.width / 8;
  const uint8_t* in = t.in;
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, in += t.rowBytes, out += t.stride) {
    for (int k = 0; k < whole; ++k) {
      const int pair = in[2 * k] << 8 | in[2 * k + 1];
      const __m256i index = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(pair), shifts), mask);
      bad = _mm256_or_si256(bad, _mm256_cmpgt_epi32(index, last));
      Store<Stream>(out + 32 * k, _mm256_permutevar8x32_epi32(palette, index));
    }
    if (whole * 8 < t.width) {
      tailOk &= UnpackRow<2, 4>(in + 2 * whole, t.width - whole * 8, t.palette, t.size, out + 32 * whole);
    }
  }
  return tailOk && _mm256_testz_si256(bad, bad);
}

// Eight pixels a store: two 16-byte loads 12 bytes apart, each lane's four pixels spread to four
// bytes by a shuffle. The second load reads 4 bytes past the 24 it converts.
template <bool Stream>
__attribute__((target("avx2"))) void VectorCompact(const CompactTile& t) {
  const __m256i low = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                       0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i high = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                        -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  const __m256i spread = t.shift ? high : low;
  const uint8_t* in = t.in;
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, in += size_t(t.width) * 3, out += t.stride) {
    int x = 0;
    for (; x + 8 <= t.width && t.end - (in + 3 * x) >= 28; x += 8) {
      const uint8_t* p = in + 3 * x;
      const __m256i bytes = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
      Store<Stream>(out + 4 * x, _mm256_shuffle_epi8(bytes, spread));
    }
    if (x < t.width) CompactRow(in + 3 * x, t.width - x, t.shift, out + 4 * x);
  }
}

template <bool Stream>
__attribute__((target("avx2"))) void VectorFill(const FillTile& t) {
  const __m256i pixels = _mm256_set1_epi32(int(t.pixel));
  const int whole = t.width / 8;
  uint8_t* out = t.out;
  for (int y = 0; y < t.height; ++y, out += t.stride) {
    for (int k = 0; k < whole; ++k) Store<Stream>(out + 32 * k, pixels);
    for (int x = whole * 8; x < t.width; ++x) std::memcpy(out + 4 * x, &t.pixel, 4);
  }
}

__attribute__((target("avx2"))) bool VectorIndexes1Either(const IndexTile& t) {
  return Streamable(t.stream, t.out, t.stride) ? VectorIndexes1<true>(t) : VectorIndexes1<false>(t);
}
__attribute__((target("avx2"))) bool VectorIndexes2Either(const IndexTile& t) {
  return Streamable(t.stream, t.out, t.stride) ? VectorIndexes2<true>(t) : VectorIndexes2<false>(t);
}
__attribute__((target("avx2"))) void VectorCompactEither(const CompactTile& t) {
  Streamable(t.stream, t.out, t.stride) ? VectorCompact<true>(t) : VectorCompact<false>(t);
}
__attribute__((target("avx2"))) void VectorFillEither(const FillTile& t) {
  Streamable(t.stream, t.out, t.stride) ? VectorFill<true>(t) : VectorFill<false>(t);
}

bool HasVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#else

bool HasVectors() { return false; }

#endif

const Unpackers kPortable = {&PortableIndexes<1>, &PortableIndexes<2>, &PortableCompact, &PortableFill};
#ifdef TILEUNPACK_X86
const Unpackers kVector = {&VectorIndexes1Either, &VectorIndexes2Either, &VectorCompactEither, &VectorFillEither};
#endif

}  // namespace

bool FastestIsVector() {
  static const bool vector = HasVectors();
  return vector;
}

const Unpackers& Portable() { return kPortable; }

void Fence() {
#ifdef TILEUNPACK_X86
  _mm_sfence();
#endif
}

const Unpackers& Fastest() {
#ifdef TILEUNPACK_X86
  if (FastestIsVector()) return kVector;
#endif
  return kPortable;
}

}  // namespace tileunpack
