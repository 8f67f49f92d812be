/*
 * Converts texts and bytes between base64, hexadecimal, MD5 and URL forms. The byte routines do
 * the work, and the wide-text variants convert through the system code page before or after them.
 * The hex pair for wide text works on UTF-16 units instead, so it does not depend on the code
 * page. Failures come back as empty results, which callers cannot tell from an empty input.
 */
#include "foundation/encoding_helpers.h"

#include <openssl/evp.h>

#include "foundation/string_helpers.h"
#include "platform/base/utf.h"

namespace {

// The position of a character is its 6-bit value; Base64Value is the inverse and must stay in step
// with this table.
const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Collects 6 bits per character in group and writes three bytes after every fourth one. One
// template serves narrow and wide text.
template <class Text>
std::string DecodeBase64(const Text& text) {
  std::string out;
  uint32_t group = 0;
  int count = 0;
  for (auto ch : text) {
    // A plain char can be negative, and widening would then set the upper bits; the mask brings a
    // narrow character back to 0 to 255.
    const uint32_t c = static_cast<uint32_t>(ch) & (sizeof(ch) == 1 ? 0xFFu : 0xFFFFFFFFu);
    if (c == '=') {
      // A single character holds only 6 bits, less than a byte, so the whole result is given up,
      // including bytes decoded earlier.
      if (count == 1) return std::string();
      // Two characters hold 12 bits, of which the low 4 are padding: "QQ==" gives 16 and 16, group
      // 1040, and 1040 >> 4 is 65, "A".
      if (count == 2) out += static_cast<char>(group >> 4);
      // Three characters hold 18 bits with 2 of padding: "QUI=" gives group 66824, from which the
      // shifts take 65 and 66, "AB".
      if (count == 3) {
        out += static_cast<char>(group >> 10);
        out += static_cast<char>((group >> 2) & 0xFF);
      }
      return out;
    }
    const int value = Base64Value(c);
    if (value < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>(group >> 16);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      count = 0;
    }
  }
  return out;
}

int HexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace

std::string Base64DecodeString(const std::string& text) { return DecodeBase64(text); }
std::string Base64DecodeString(const std::wstring& text) { return DecodeBase64(text); }

std::wstring Base64ToWStr(const std::wstring& text) {
  return AnsiToWide(Base64DecodeString(text));
}

void Base64DecodeList(std::vector<std::wstring>& list) {
  for (std::wstring& item : list) item = Base64ToWStr(item);
}

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  // The size is rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
    out += kBase64Alphabet[group >> 18];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += kBase64Alphabet[(group >> 6) & 63];
    out += kBase64Alphabet[group & 63];
  }
  const size_t rest = bytes.size() - i;
  // The leftover bytes sit at the top of the 24-bit group, so the same shifts apply as in the
  // loop; the missing low bits are zero and "=" fills the group to four characters.
  if (rest == 1) {
    const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    out += kBase64Alphabet[group >> 18];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t group =
        (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += kBase64Alphabet[group >> 18];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += kBase64Alphabet[(group >> 6) & 63];
    out += '=';
  }
  return out;
}

std::wstring WStrToBase64(const std::wstring& text) {
  const std::string encoded = Base64Encode(WideToAnsi(text));
  // Base64 output is plain ASCII, so copying it character by character into wide text loses
  // nothing.
  return std::wstring(encoded.begin(), encoded.end());
}

std::wstring WStrToHex(const std::wstring& text) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring hex;
  // "A" becomes "0041"; a character beyond U+FFFF takes two units and therefore eight digits.
  for (char16_t unit : utf::Utf16FromWide(text, utf::Surrogates::kKeep)) {
    hex += kDigits[(unit >> 12) & 15];
    hex += kDigits[(unit >> 8) & 15];
    hex += kDigits[(unit >> 4) & 15];
    hex += kDigits[unit & 15];
  }
  return hex;
}

// Reads four digits per unit, so "0041" gives 0x0041, "A". One bad digit discards the units
// already read.
std::wstring HexToWStr(const std::wstring& hex) {
  if (hex.size() % 4 != 0) return std::wstring();
  std::u16string units;
  units.reserve(hex.size() / 4);
  for (size_t i = 0; i < hex.size(); i += 4) {
    uint32_t unit = 0;
    for (size_t j = 0; j < 4; ++j) {
      const int value = HexValue(static_cast<uint32_t>(hex[i + j]));
      if (value < 0) return std::wstring();
      unit = (unit << 4) | static_cast<uint32_t>(value);
    }
    units += static_cast<char16_t>(unit);
  }
  return utf::WideFromUtf16(units, utf::Surrogates::kKeep);
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The digest call sets size, which is 16 for MD5 and leads to 32 digits; if it fails the result
  // is empty.
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr)) {
    return std::string();
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::string UrlEncode(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    // Without the unsigned cast, a byte above 0x7F could be negative and c >> 4 would index
    // outside the digits. "a b-c" becomes "a+b%2Dc", since punctuation is escaped too.
    const uint8_t c = static_cast<uint8_t>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::wstring UrlEncodeW(const std::wstring& text) {
  const std::string encoded = UrlEncode(WideToAnsi(text));
  return std::wstring(encoded.begin(), encoded.end());
}
