/*
 * Encrypts 8-byte blocks with single DES through OpenSSL and holds the process-wide key for saved
 * connection files. setKey mirrors the bits of each key byte and expands the key into the object's
 * schedule, which processBlock then uses until the next setKey.
 */
#include "viewer/core/DesCrypt.h"

#include <cstring>
#include <mutex>

// Single DES lives only in OpenSSL's low-level interface (or its legacy provider).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

struct DesCrypt::Schedule {
  DES_key_schedule keys;
};

namespace {

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x12 becomes 0x21, then 0x84, and finally
// 0x48.
uint8_t reverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

// Guards the shared key's bytes, so that a reader cannot copy half of an old key and half of a new
// one.
std::mutex g_keyLock;
uint8_t g_connectionFileKey[DesCrypt::kKeySize] = {0x5c, 0x1e, 0x93, 0xa0, 0x7b, 0xd4, 0xf2, 0x68};

}  // namespace

DesCrypt::DesCrypt() : m_schedule(new Schedule) {
  static const uint8_t kZeroKey[kKeySize] = {0};
  setKey(kZeroKey);
}

DesCrypt::~DesCrypt() {
  std::memset(m_schedule, 0, sizeof(*m_schedule));
  delete m_schedule;
}

void DesCrypt::setKey(const uint8_t key[kKeySize]) {
  DES_cblock block;
  for (size_t i = 0; i < kKeySize; ++i) block[i] = reverseBits(key[i]);
  // Parity bits are ignored, as the password exchange expects.
  DES_set_key_unchecked(&block, &m_schedule->keys);
  std::memset(block, 0, sizeof(block));
}

void DesCrypt::processBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  DES_cblock input;
  DES_cblock output;
  // Working through local copies lets in and out be the same buffer.
  std::memcpy(input, in, kBlockSize);
  DES_ecb_encrypt(&input, &output, &m_schedule->keys, DES_ENCRYPT);
  std::memcpy(out, output, kBlockSize);
}

void DesCrypt::setConnectionFileKey(const uint8_t key[kKeySize]) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  std::memcpy(g_connectionFileKey, key, kKeySize);
}

void DesCrypt::getConnectionFileKey(uint8_t key[kKeySize]) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  std::memcpy(key, g_connectionFileKey, kKeySize);
}
