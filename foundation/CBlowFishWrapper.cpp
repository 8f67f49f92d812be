/*
 * Enciphers wide text by turning it into UTF-16LE bytes, running the block cipher over them and
 * turning the result back into text. The single instance takes its key from the registry, or the
 * default, when it is first asked for. SetKey can exchange the cipher later; the lock keeps that
 * exchange and any running operation apart.
 */
#include "foundation/CBlowFishWrapper.h"

#include "foundation/CZTLog.h"
#include "foundation/registry_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"

namespace {

// The default that an installation replaces through the key setting.
const char kDefaultKey[] = "agentdesk.default.string.cipher.key/replace-at-install";

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::string ReadKeySetting() {
  std::wstring hex;
  if (!RegReadString(HKEY_LOCAL_MACHINE, CBlowFishWrapper::kKeySettingPath,
                     CBlowFishWrapper::kKeySettingValue, hex)) {
    return kDefaultKey;
  }
  std::string key;
  // At most 112 digits, two for each key byte.
  bool ok = hex.size() % 2 == 0 && !hex.empty() && hex.size() <= 2 * CBlowFish::kMaxKeyBytes;
  for (size_t i = 0; ok && i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    // A bad digit ends the loop; the byte appended below is then meaningless, but the whole key is
    // dropped after the loop. With good digits, "4a" gives 4 * 16 + 10 = 74.
    ok = high >= 0 && low >= 0;
    key += static_cast<char>(high * 16 + low);
  }
  if (!ok) {
    // The value itself is never logged: it is the key.
    WriteLog(L"string cipher: the key setting is not 1 to 56 bytes in hex digits; the default key is used");
    return kDefaultKey;
  }
  return key;
}

}  // namespace

const wchar_t* const CBlowFishWrapper::kKeySettingPath = L"Software\\zanthe\\vmt\\agentdesk";
const wchar_t* const CBlowFishWrapper::kKeySettingValue = L"cipher_key";

CBlowFishWrapper& CBlowFishWrapper::GetInstance() {
  static CBlowFishWrapper instance;
  return instance;
}

CBlowFishWrapper::CBlowFishWrapper() { SetKey(ReadKeySetting()); }

bool CBlowFishWrapper::SetKey(const std::string& keyBytes) {
  // The new cipher is built and checked before the lock is taken, so a rejected key never disturbs
  // the current one.
  auto cipher = std::make_unique<CBlowFish>(reinterpret_cast<const unsigned char*>(keyBytes.data()),
                                            keyBytes.size());
  if (!cipher->IsValid()) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  m_cipher = std::move(cipher);
  return true;
}

bool CBlowFishWrapper::EncryptWString(std::wstring& text) { return Run(text, true); }

bool CBlowFishWrapper::DecryptWString(std::wstring& text) { return Run(text, false); }

bool CBlowFishWrapper::Run(std::wstring& text, bool encrypt) {
  // Enciphered units can take any value, unpaired surrogates included, so they must be kept as
  // they are or the text could not be deciphered again. When enciphering, "abc" is 6 bytes and
  // gets five blanks to reach 16; empty text stays empty.
  std::string bytes = utf::Utf16LeFromWide(text, utf::Surrogates::kKeep);
  if (encrypt) {
    while (bytes.size() % 16 != 0) bytes.append(" \0", 2);  // whole cipher blocks of 8 units
  } else if (bytes.size() % 8 != 0) {
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_cipher) return false;
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    const bool ok = encrypt ? m_cipher->Encrypt(data, bytes.size())
                            : m_cipher->Decrypt(data, bytes.size());
    if (!ok) return false;
  }
  // Assigned only after success, so a failure leaves the caller's text as it was.
  text = utf::WideFromUtf16Le(bytes, utf::Surrogates::kKeep);
  return true;
}
