// The process-wide string cipher for stored passwords, web parameters and session passwords:
// Blowfish in ECB mode over the UTF-16LE bytes of blank-padded text.
//
// The key is a setting, read once at the first use: the registry value "cipher_key" (1 to 56
// bytes as hex digits) under HKEY_LOCAL_MACHINE "Software\zanthe\vmt\agentdesk", which the
// installer or the owner sets. Without it the project's default key is used.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "foundation/CBlowFish.h"

class CBlowFishWrapper {
 public:
  static CBlowFishWrapper& GetInstance();

  // Pads the text with blanks to a multiple of 8 UTF-16 units and enciphers it in place; the
  // result holds one enciphered UTF-16 unit per character (WStrToHex stores it).
  bool EncryptWString(std::wstring& text);
  // Deciphers such a text in place (trailing blanks stay). False, with the text untouched, when
  // its unit count is not a multiple of 4 (one cipher block).
  bool DecryptWString(std::wstring& text);

  // Replaces the key (1 to 56 bytes); false leaves the old one.
  bool SetKey(const std::string& keyBytes);

  // The registry place of the key setting.
  static const wchar_t* const kKeySettingPath;
  static const wchar_t* const kKeySettingValue;

 private:
  CBlowFishWrapper();
  bool Run(std::wstring& text, bool encrypt);

  std::mutex m_lock;  // the cipher contexts are not safe for concurrent use
  std::unique_ptr<CBlowFish> m_cipher;
};
