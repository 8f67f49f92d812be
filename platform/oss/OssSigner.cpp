/*
 * Builds the text that a request is signed over, computes its HMAC-SHA1 signature and formats the
 * Authorization value. A caller fills SignedParts, passes it through StringToSign and Sign, and
 * gives the result to AuthorizationValue; ParseAuthorization takes such a value apart again. The
 * functions keep no state between calls. The parts signed must match the headers sent byte for
 * byte, or the receiver arrives at another signature.
 */
#include "platform/oss/OssSigner.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace oss {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string CanonicalResource(const std::string& bucket, const std::string& key) {
  return "/" + bucket + "/" + key;
}

std::string CanonicalHeaders(const HeaderMap& headers) {
  // Keyed by the lower-case name, so the output is sorted as the signature needs. Names that
  // differ only in case fall together, and the last one visited wins.
  std::map<std::string, std::string> own;
  for (const auto& [name, value] : headers) {
    std::string lower = Lower(name);
    if (lower.rfind("x-oss-", 0) == 0) own[lower] = Trim(value);
  }
  std::string text;
  for (const auto& [name, value] : own) text += name + ":" + value + "\n";
  return text;
}

std::string StringToSign(const SignedParts& parts) {
  return parts.verb + "\n" + parts.contentMd5 + "\n" + parts.contentType + "\n" + parts.date + "\n" +
         CanonicalHeaders(parts.headers) + parts.resource;
}

std::string Base64(const std::string& bytes) {
  // Four characters per started group of three bytes, plus one for the terminator EVP_EncodeBlock
  // writes. A 20-byte digest needs 4 * 7 + 1 = 29, and the resize leaves 28.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string Sign(const std::string& secret, const std::string& stringToSign) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(stringToSign.data()), stringToSign.size(), digest, &length);
  return Base64(std::string(reinterpret_cast<char*>(digest), length));
}

std::string AuthorizationValue(const std::string& keyId, const std::string& signature) {
  return "OSS " + keyId + ":" + signature;
}

// Splits at the first colon, which is enough because Base64 text has none. An empty id or
// signature is refused, and the outputs are then left unchanged.
bool ParseAuthorization(const std::string& value, std::string& keyId, std::string& signature) {
  if (value.rfind("OSS ", 0) != 0) return false;
  std::string rest = value.substr(4);
  size_t colon = rest.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return false;
  keyId = rest.substr(0, colon);
  signature = rest.substr(colon + 1);
  return true;
}

std::string HttpDate(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  // Day and month names are fixed English words whatever the locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  // tm_year counts from 1900 and tm_mon from 0, hence the addition here and the direct index into
  // kMonths.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string Md5Base64(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return Base64(std::string(reinterpret_cast<char*>(digest), length));
}

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Collects the differences of all bytes instead of stopping at the first one. Only a length
  // mismatch returns early.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace oss
