/*
 * Converts wide texts to UTF-8 or little-endian UTF-16 bytes and back. Both encoders take their
 * code points from nextCodePoint, so they only ever see values that can be encoded, and they
 * append to what out already holds. Both decoders walk the bytes once and return a new text.
 * Nothing here reports an error: bad input shows up as U+FFFD in the result, and the conversion
 * carries on behind it.
 */
#include "viewer/core/unicode_helpers.h"

namespace unicode_helpers {
namespace {

const uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Next code point of a wide text, joining a surrogate pair and replacing what cannot be encoded.
uint32_t nextCodePoint(const wchar_t* text, size_t length, size_t* index) {
  uint32_t c = static_cast<uint32_t>(text[*index]);
  ++*index;
  // The length test comes before the look-ahead, so a high surrogate at the very end is replaced
  // instead of read past. When the next unit is not a low surrogate it is not consumed and gets
  // its own turn.
  if (isHighSurrogate(c) && *index < length && isLowSurrogate(static_cast<uint32_t>(text[*index]))) {
    uint32_t low = static_cast<uint32_t>(text[*index]);
    ++*index;
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
  }
  if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF) return kReplacement;
  return c;
}

}  // namespace

void appendUtf8(const wchar_t* text, size_t length, std::string* out) {
  // A lower bound, since each character of plain ASCII takes one byte; other text makes the string
  // grow further.
  out->reserve(out->size() + length);
  size_t i = 0;
  while (i < length) {
    uint32_t c = nextCodePoint(text, length, &i);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9.
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::wstring fromUtf8(const char* bytes, size_t size) {
  std::wstring out;
  out.reserve(size);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < size) {
    unsigned char lead = p[i];
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    size_t need;
    uint32_t c;
    // Only the second byte has a range that depends on the lead. Narrowing it rejects overlong
    // forms, surrogates and too large values before any bits are combined, so c needs no check
    // afterwards.
    unsigned char secondMin = 0x80, secondMax = 0xBF;
    // C0 and C1 are left out because they could only spell values below 0x80. They end in the last
    // branch, together with stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      c = lead & 0x0F;
      if (lead == 0xE0) secondMin = 0xA0;  // overlong
      if (lead == 0xED) secondMax = 0x9F;  // encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      c = lead & 0x07;
      if (lead == 0xF0) secondMin = 0x90;  // overlong
      if (lead == 0xF4) secondMax = 0x8F;  // past U+10FFFF
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    // Counts the lead and the accepted continuation bytes, not the byte that broke the sequence.
    // E2 82 41 therefore gives one U+FFFD for the first two bytes, and 41 is then read as "A".
    size_t taken = 1;
    bool complete = true;
    for (size_t k = 0; k < need; ++k) {
      if (i + taken >= size) {
        complete = false;
        break;
      }
      unsigned char b = p[i + taken];
      unsigned char lo = k == 0 ? secondMin : 0x80;
      unsigned char hi = k == 0 ? secondMax : 0xBF;
      if (b < lo || b > hi) {
        complete = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
      ++taken;
    }
    out.push_back(static_cast<wchar_t>(complete ? c : kReplacement));
    i += taken;
  }
  return out;
}

void appendUtf16Le(const wchar_t* text, size_t length, std::string* out) {
  out->reserve(out->size() + length * 2);
  // Writes the low byte first. The unit must fit in 16 bits, which both branches below ensure.
  auto put = [out](uint32_t unit) {
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  };
  size_t i = 0;
  while (i < length) {
    uint32_t c = nextCodePoint(text, length, &i);
    if (c >= 0x10000) {
      // The reverse of the joining in nextCodePoint: 0x1F600 leaves 0xF600, whose upper bits 0x3D
      // and lower ten bits 0x200 give D83D DE00.
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
}

std::wstring fromUtf16Le(const char* bytes, size_t size) {
  std::wstring out;
  // The extra place is for the U+FFFD that an odd last byte adds.
  out.reserve(size / 2 + 1);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t units = size / 2;
  size_t i = 0;
  while (i < units) {
    uint32_t c = p[2 * i] | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
    ++i;
    // If the following unit is not a low surrogate, i stays on it, so only the high one is
    // replaced and the next unit is decoded normally.
    if (isHighSurrogate(c) && i < units) {
      uint32_t low = p[2 * i] | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
      if (isLowSurrogate(low)) {
        ++i;
        out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        continue;
      }
    }
    if (isHighSurrogate(c) || isLowSurrogate(c)) c = kReplacement;
    out.push_back(static_cast<wchar_t>(c));
  }
  if (size % 2 != 0) out.push_back(static_cast<wchar_t>(kReplacement));
  return out;
}

}  // namespace unicode_helpers
