// Conversion between the wide strings of the programs and the Unicode byte forms they speak:
// UTF-8 and UTF-16 (as units or as little-endian bytes).
//
// wchar_t is 4 bytes on Linux and holds one code point; on Windows it is a UTF-16 unit. Code that
// speaks of UTF-16 units converts with these helpers and never relies on the width of wchar_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace utf {

constexpr wchar_t kReplacement = 0xFFFD;

// A Unicode scalar value: no surrogate, nothing beyond U+10FFFF.
inline bool IsScalarValue(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// How surrogate values in a wide text (or lone surrogates in UTF-16) are taken:
// kReplace     each becomes U+FFFD;
// kJoinPairs   a high and a low surrogate side by side are one character, others become U+FFFD
//              (wide text that was filled from UTF-16 units unconverted);
// kKeep        UTF-16 only: a lone surrogate stays one unit (one wide character) of that value,
//              so text that holds arbitrary units (enciphered text) goes there and back unchanged.
// Values beyond U+10FFFF always become U+FFFD. Reading UTF-16 always joins a proper pair.
enum class Surrogates { kReplace, kJoinPairs, kKeep };

// Appends the UTF-8 form of count wide characters; false when a value had to be replaced.
bool AppendUtf8(const wchar_t* text, size_t count, std::string& out,
                Surrogates surrogates = Surrogates::kReplace);
std::string Utf8FromWide(const std::wstring& text, Surrogates surrogates = Surrogates::kReplace);

// Appends the decoded text; each maximal invalid or truncated part (overlong forms, encoded
// surrogates, values beyond U+10FFFF included) becomes one U+FFFD, and the result is false.
bool AppendWideFromUtf8(const char* bytes, size_t size, std::wstring& out);
std::wstring WideFromUtf8(const char* bytes, size_t size);
std::wstring WideFromUtf8(const std::string& text);

// UTF-16 units of text: characters above U+FFFF become surrogate pairs.
std::u16string Utf16FromWide(const std::wstring& text, Surrogates surrogates = Surrogates::kReplace);
// Pairs are joined into one character; kReplace and kJoinPairs make a lone surrogate U+FFFD.
std::wstring WideFromUtf16(const char16_t* units, size_t count, Surrogates surrogates = Surrogates::kReplace);
std::wstring WideFromUtf16(const std::u16string& units, Surrogates surrogates = Surrogates::kReplace);

// The same as little-endian bytes, without byte-order mark or terminator. A final odd byte (a
// truncated unit) becomes U+FFFD.
void AppendUtf16Le(const wchar_t* text, size_t count, std::string& out,
                   Surrogates surrogates = Surrogates::kReplace);
std::string Utf16LeFromWide(const std::wstring& text, Surrogates surrogates = Surrogates::kReplace);
std::wstring WideFromUtf16Le(const void* bytes, size_t size, Surrogates surrogates = Surrogates::kReplace);
std::wstring WideFromUtf16Le(const std::string& bytes, Surrogates surrogates = Surrogates::kReplace);

}  // namespace utf
