// DES block encryption with the key bits of each byte taken least significant bit first, the bit
// order of the RFB password exchange and of the password stored in saved connection files.
#pragma once

#include <cstddef>
#include <cstdint>

class DesCrypt {
 public:
  static constexpr size_t kKeySize = 8;
  static constexpr size_t kBlockSize = 8;

  DesCrypt();
  virtual ~DesCrypt();
  DesCrypt(const DesCrypt&) = delete;
  DesCrypt& operator=(const DesCrypt&) = delete;

  void setKey(const uint8_t key[kKeySize]);
  // Encrypts one block (electronic code book; callers loop over blocks).
  void processBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;

  // The key that protects passwords in saved connection files. It is a setting rather than a
  // constant so that a deployment can choose its own; the default keeps existing files readable.
  static void setConnectionFileKey(const uint8_t key[kKeySize]);
  static void getConnectionFileKey(uint8_t key[kKeySize]);

 private:
  struct Schedule;
  Schedule* m_schedule;
};
