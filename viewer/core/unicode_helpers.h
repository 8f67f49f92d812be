// Conversions between the viewer's wide texts and their byte forms. wchar_t holds whole code points
// on this platform, so "UTF-16" here always means converted units, never sizeof(wchar_t) == 2.
// Unpaired surrogates and values past U+10FFFF become U+FFFD; a high and a low surrogate that
// stand next to each other in a wide text are joined into one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace unicode_helpers {

void appendUtf8(const wchar_t* text, size_t length, std::string* out);
// Invalid or truncated sequences become one U+FFFD per maximal invalid part.
std::wstring fromUtf8(const char* bytes, size_t size);

void appendUtf16Le(const wchar_t* text, size_t length, std::string* out);
// Size is in bytes; an odd last byte is dropped as U+FFFD.
std::wstring fromUtf16Le(const char* bytes, size_t size);

}  // namespace unicode_helpers
