// Byte encodings of texts: base64, the hex form of stored passwords, MD5 and form URL encoding.
#pragma once

#include <string>
#include <vector>

// Standard base64 (RFC 4648 alphabet) to bytes. Characters outside the alphabet are skipped;
// decoding ends at the end of the text or at the first "="; a "=" after a single character of a
// four-character group makes the text malformed; a partial group at the end (without "=") is
// dropped. A malformed text gives an empty result.
std::string Base64DecodeString(const std::string& text);
std::string Base64DecodeString(const std::wstring& text);
// The decoded bytes read as system-code-page text; empty when the text does not decode.
std::wstring Base64ToWStr(const std::wstring& text);
// Replaces every element by its Base64ToWStr decoding.
void Base64DecodeList(std::vector<std::wstring>& list);
// Standard base64 with "=" padding.
std::string Base64Encode(const std::string& bytes);
// Base64 of the text's system-code-page bytes, as wide text.
std::wstring WStrToBase64(const std::wstring& text);

// Every UTF-16 unit as 4 lower-case hex digits, high nibble first.
std::wstring WStrToHex(const std::wstring& text);
// The reverse; a length that is not a multiple of 4, or a character that is no hex digit, gives
// an empty text.
std::wstring HexToWStr(const std::wstring& hex);

// MD5 digest of the bytes as 32 lower-case hex digits.
std::string Md5Hex(const std::string& bytes);

// Form encoding byte by byte: ASCII letters and digits kept, a blank becomes "+", every other byte
// "%" and two upper-case hex digits.
std::string UrlEncode(const std::string& bytes);
// The same over the text's system-code-page bytes.
std::wstring UrlEncodeW(const std::wstring& text);
