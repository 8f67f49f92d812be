/*
 * Enciphers and deciphers whole blocks in place through OpenSSL's EVP interface. The constructor
 * prepares one context for each direction from the same key, and both public calls pass theirs to
 * Run, which works into a scratch buffer and copies back only on success. The cipher itself is
 * fetched once and shared by all objects, while the contexts belong to one object and change with
 * each call.
 */
#include "foundation/CBlowFish.h"

#include <climits>
#include <mutex>
#include <vector>

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {

// Blowfish lives in OpenSSL's legacy provider. It is loaded into a library context of our own so
// that the rest of the process keeps OpenSSL's default configuration.
EVP_CIPHER* BlowfishCipher() {
  // The fetch is tried once per process. If it fails, the pointer stays null and every later
  // object is unusable.
  static std::once_flag once;
  static EVP_CIPHER* cipher = nullptr;
  std::call_once(once, [] {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context) return;
    // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so both
    // are named.
    if (!OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default")) return;
    cipher = EVP_CIPHER_fetch(context, "BF-ECB", nullptr);
  });
  return cipher;
}

EVP_CIPHER_CTX* MakeContext(const unsigned char* key, size_t keyBytes, bool encrypt) {
  EVP_CIPHER* cipher = BlowfishCipher();
  if (!cipher) return nullptr;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return nullptr;
  const int mode = encrypt ? 1 : 0;
  // The order matters: the key length must be set between choosing the cipher and passing the key,
  // or a 5-byte key would be read at the cipher's default length of 16. Padding is off, so output
  // is as long as input.
  const bool ok = EVP_CipherInit_ex2(context, cipher, nullptr, nullptr, mode, nullptr) &&
                  EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(keyBytes)) &&
                  EVP_CipherInit_ex2(context, nullptr, key, nullptr, mode, nullptr) &&
                  EVP_CIPHER_CTX_set_padding(context, 0);
  if (!ok) {
    EVP_CIPHER_CTX_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace

CBlowFish::CBlowFish(const unsigned char* key, size_t keyBytes) {
  if (!key || keyBytes == 0 || keyBytes > kMaxKeyBytes) return;
  m_encrypt = MakeContext(key, keyBytes, true);
  m_decrypt = MakeContext(key, keyBytes, false);
}

CBlowFish::~CBlowFish() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_encrypt));
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_decrypt));
}

bool CBlowFish::Encrypt(unsigned char* data, size_t size) { return Run(m_encrypt, data, size); }

bool CBlowFish::Decrypt(unsigned char* data, size_t size) { return Run(m_decrypt, data, size); }

bool CBlowFish::Run(void* context, unsigned char* data, size_t size) {
  // EVP takes lengths as int, hence the upper bound.
  if (!context || size % kBlockBytes != 0 || size > static_cast<size_t>(INT_MAX)) return false;
  if (size == 0) return true;
  auto* evp = static_cast<EVP_CIPHER_CTX*>(context);
  std::vector<unsigned char> out(size + kBlockBytes);
  int written = 0;
  // The key schedule stays in the context; a fresh init without key restarts the stream.
  if (!EVP_CipherInit_ex2(evp, nullptr, nullptr, nullptr, -1, nullptr)) return false;
  if (!EVP_CipherUpdate(evp, out.data(), &written, data, static_cast<int>(size))) return false;
  if (static_cast<size_t>(written) != size) return false;
  std::copy(out.begin(), out.begin() + written, data);
  return true;
}
