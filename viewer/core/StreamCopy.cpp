#include "viewer/core/StreamCopy.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STREAMCOPY_X86 1
#endif

namespace streamcopy {
namespace {

#ifdef STREAMCOPY_X86

bool HasVectors() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"))) void VectorCopy(uint8_t* out, const uint8_t* in, size_t n) {
  // The stores need 32-byte boundaries: the head up to the first one goes the ordinary way.
  const size_t head = std::min(n, (32 - (reinterpret_cast<uintptr_t>(out) & 31)) & 31);
  std::memcpy(out, in, head);
  out += head;
  in += head;
  n -= head;
  for (; n >= 128; n -= 128, in += 128, out += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 96));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32), b);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 64), c);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 96), d);
  }
  std::memcpy(out, in, n);
  // Non-temporal stores are ordered with nothing else: the fence makes them visible before
  // whatever the caller publishes next.
  _mm_sfence();
}

const bool kVectors = HasVectors();

#endif

}  // namespace

void Copy(uint8_t* out, const uint8_t* in, size_t n) {
#ifdef STREAMCOPY_X86
  if (kVectors) {
    VectorCopy(out, in, n);
    return;
  }
#endif
  std::memcpy(out, in, n);
}

}  // namespace streamcopy
