// Blowfish in ECB mode (standard big-endian block halves), in place over whole 8-byte blocks.
#pragma once

#include <cstddef>
#include <string>

class CBlowFish {
 public:
  static constexpr size_t kBlockBytes = 8;
  static constexpr size_t kMaxKeyBytes = 56;

  // Keys of 1 to 56 bytes; any other length leaves the cipher unusable (IsValid false).
  CBlowFish(const unsigned char* key, size_t keyBytes);
  ~CBlowFish();
  CBlowFish(const CBlowFish&) = delete;
  CBlowFish& operator=(const CBlowFish&) = delete;

  bool IsValid() const { return m_encrypt != nullptr && m_decrypt != nullptr; }

  // False, with the data untouched, when size is not a multiple of 8 or the cipher is unusable.
  bool Encrypt(unsigned char* data, size_t size);
  bool Decrypt(unsigned char* data, size_t size);

 private:
  bool Run(void* context, unsigned char* data, size_t size);

  void* m_encrypt = nullptr;  // EVP_CIPHER_CTX
  void* m_decrypt = nullptr;
};
