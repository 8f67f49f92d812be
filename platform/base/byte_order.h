// Integers in a given byte order at a byte pointer, or appended to a byte container
// (std::string or std::vector<uint8_t>). Wire formats and files name their order; these helpers
// keep the shifts in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace byte_order {

namespace detail {
template <class T>
T LoadLittle(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  T value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | p[i]);
  return value;
}
template <class T>
T LoadBig(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | p[i]);
  return value;
}
template <class T>
void StoreLittle(void* at, T value) {
  uint8_t* p = static_cast<uint8_t*>(at);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
template <class T>
void StoreBig(void* at, T value) {
  uint8_t* p = static_cast<uint8_t*>(at);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}
template <class T, class Bytes>
void AppendLittle(Bytes& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}
template <class T, class Bytes>
void AppendBig(Bytes& out, T value) {
  for (size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}
}  // namespace detail

inline uint16_t LoadLe16(const void* p) { return detail::LoadLittle<uint16_t>(p); }
inline uint32_t LoadLe32(const void* p) { return detail::LoadLittle<uint32_t>(p); }
inline uint64_t LoadLe64(const void* p) { return detail::LoadLittle<uint64_t>(p); }
inline uint16_t LoadBe16(const void* p) { return detail::LoadBig<uint16_t>(p); }
inline uint32_t LoadBe32(const void* p) { return detail::LoadBig<uint32_t>(p); }
inline uint64_t LoadBe64(const void* p) { return detail::LoadBig<uint64_t>(p); }

inline void StoreLe16(void* p, uint16_t v) { detail::StoreLittle(p, v); }
inline void StoreLe32(void* p, uint32_t v) { detail::StoreLittle(p, v); }
inline void StoreLe64(void* p, uint64_t v) { detail::StoreLittle(p, v); }
inline void StoreBe16(void* p, uint16_t v) { detail::StoreBig(p, v); }
inline void StoreBe32(void* p, uint32_t v) { detail::StoreBig(p, v); }
inline void StoreBe64(void* p, uint64_t v) { detail::StoreBig(p, v); }

template <class Bytes>
void AppendLe16(Bytes& out, uint16_t v) { detail::AppendLittle(out, v); }
template <class Bytes>
void AppendLe32(Bytes& out, uint32_t v) { detail::AppendLittle(out, v); }
template <class Bytes>
void AppendBe16(Bytes& out, uint16_t v) { detail::AppendBig(out, v); }
template <class Bytes>
void AppendBe32(Bytes& out, uint32_t v) { detail::AppendBig(out, v); }

}  // namespace byte_order
