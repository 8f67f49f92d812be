/*
 * Every conversion runs through one of a few loops. NextValue reads wide text one value at a time
 * for both AppendUtf8 and EncodeUtf16, while DecodeUtf16 and AppendWideFromUtf8 build wide text.
 * The two UTF-16 loops take a callable that writes or reads a single unit, so the same code serves
 * char16_t strings and little-endian bytes. Malformed input does not stop a conversion: it turns
 * into U+FFFD or, in UTF-16 under kKeep, passes through, and only the two UTF-8 appenders report
 * it.
 */
#include "platform/base/utf.h"

namespace utf {
namespace {

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. Both
// arguments must already be known surrogates, or the unsigned subtractions wrap.
uint32_t Join(uint32_t high, uint32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// The next value of a wide text as the policy reads it, advancing index past what it took; a
// value that had to be replaced clears clean. A lone surrogate under kKeep comes back as it is:
// only UTF-16 can carry it.
uint32_t NextValue(const wchar_t* text, size_t count, size_t& index, Surrogates surrogates, bool& clean) {
  uint32_t c = static_cast<uint32_t>(text[index++]);
  if (IsScalarValue(c)) return c;
  // A high surrogate at the very end has no partner, so the index is tested before the next
  // element is read.
  if (c <= 0x10FFFF && surrogates != Surrogates::kReplace && IsHighSurrogate(c) && index < count &&
      IsLowSurrogate(static_cast<uint32_t>(text[index]))) {
    return Join(c, static_cast<uint32_t>(text[index++]));
  }
  // Scalar values have returned above, so c is a surrogate or beyond U+10FFFF; the bound lets only
  // the surrogate through.
  if (c <= 0x10FFFF && surrogates == Surrogates::kKeep) return c;
  clean = false;
  return kReplacement;
}

template <class PutUnit>
void EncodeUtf16(const wchar_t* text, size_t count, Surrogates surrogates, PutUnit put) {
  // NextValue needs the flag, but its result is dropped: a UTF-16 caller does not learn of
  // replacements.
  bool clean = true;
  size_t i = 0;
  while (i < count) {
    uint32_t c = NextValue(text, count, i, surrogates, clean);
    if (c < 0x10000) {
      put(static_cast<char16_t>(c));
      continue;
    }
    // 0x1F600 becomes 0xF600 here, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200
    // give 0xDE00.
    c -= 0x10000;
    put(static_cast<char16_t>(0xD800 | (c >> 10)));
    put(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

template <class UnitAt>
std::wstring DecodeUtf16(size_t count, Surrogates surrogates, UnitAt unitAt) {
  std::wstring text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = unitAt(i);
    if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(unitAt(i + 1))) {
      text += static_cast<wchar_t>(Join(u, unitAt(i + 1)));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      text += surrogates == Surrogates::kKeep ? static_cast<wchar_t>(u) : kReplacement;
    } else {
      text += static_cast<wchar_t>(u);
    }
  }
  return text;
}

}  // namespace

bool AppendUtf8(const wchar_t* text, size_t count, std::string& out, Surrogates surrogates) {
  bool clean = true;
  out.reserve(out.size() + count);
  size_t i = 0;
  while (i < count) {
    // UTF-8 cannot carry a lone surrogate, so kKeep is lowered to kJoinPairs. Every c below is
    // therefore a scalar value, and the last branch needs exactly four bytes.
    uint32_t c = NextValue(text, count, i, surrogates == Surrogates::kKeep ? Surrogates::kJoinPairs : surrogates,
                           clean);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC goes out as E2 82 AC: the top four bits, then six, then six.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return clean;
}

std::string Utf8FromWide(const std::wstring& text, Surrogates surrogates) {
  std::string out;
  AppendUtf8(text.data(), text.size(), out, surrogates);
  return out;
}

bool AppendWideFromUtf8(const char* bytes, size_t size, std::wstring& out) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  bool clean = true;
  out.reserve(out.size() + size);
  size_t i = 0;
  while (i < size) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t c = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    // C0, C1, F5 and above, and stray continuation bytes match no branch and are replaced one by
    // one.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // overlong
      if (b == 0xED) hi = 0x9F;  // encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;  // overlong
      if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
      out += kReplacement;
      clean = false;
      ++i;
      continue;
    }
    // k counts the bytes accepted so far, the lead included; only the first continuation byte has
    // the narrowed range.
    size_t k = 1;
    for (; k <= extra && i + k < size; ++k) {
      unsigned char t = s[i + k];
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
      c = (c << 6) | (t & 0x3F);
    }
    if (k <= extra) {
      out += kReplacement;
      clean = false;
      // Skips the accepted prefix but not the byte that broke it, which is read afresh. E2 82 41
      // stops at k = 2 and gives one U+FFFD followed by "A".
      i += k;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += extra + 1;
  }
  return clean;
}

std::wstring WideFromUtf8(const char* bytes, size_t size) {
  std::wstring out;
  AppendWideFromUtf8(bytes, size, out);
  return out;
}

std::wstring WideFromUtf8(const std::string& text) { return WideFromUtf8(text.data(), text.size()); }

std::u16string Utf16FromWide(const std::wstring& text, Surrogates surrogates) {
  std::u16string units;
  units.reserve(text.size());
  EncodeUtf16(text.data(), text.size(), surrogates, [&](char16_t u) { units += u; });
  return units;
}

std::wstring WideFromUtf16(const char16_t* units, size_t count, Surrogates surrogates) {
  return DecodeUtf16(count, surrogates, [units](size_t i) { return static_cast<uint32_t>(units[i]); });
}

std::wstring WideFromUtf16(const std::u16string& units, Surrogates surrogates) {
  return WideFromUtf16(units.data(), units.size(), surrogates);
}

void AppendUtf16Le(const wchar_t* text, size_t count, std::string& out, Surrogates surrogates) {
  // Exact when no character needs a pair; each pair adds two bytes more.
  out.reserve(out.size() + count * 2);
  EncodeUtf16(text, count, surrogates, [&](char16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  });
}

std::string Utf16LeFromWide(const std::wstring& text, Surrogates surrogates) {
  std::string bytes;
  AppendUtf16Le(text.data(), text.size(), bytes, surrogates);
  return bytes;
}

std::wstring WideFromUtf16Le(const void* bytes, size_t size, Surrogates surrogates) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::wstring text = DecodeUtf16(size / 2, surrogates, [p](size_t i) {
    // The low byte comes first: 34 12 reads as 0x1234.
    return static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
  });
  if (size % 2) text += kReplacement;
  return text;
}

std::wstring WideFromUtf16Le(const std::string& bytes, Surrogates surrogates) {
  return WideFromUtf16Le(bytes.data(), bytes.size(), surrogates);
}

}  // namespace utf
