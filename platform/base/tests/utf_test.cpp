#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf.h"

namespace {

using utf::Surrogates;

std::wstring Wide(std::initializer_list<uint32_t> values) {
  std::wstring text;
  for (uint32_t v : values) text += static_cast<wchar_t>(v);
  return text;
}

TEST(Utf8, DecodingReplacesEachMaximalInvalidPart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"ascii and a CJK character", "a\xe4\xb8\xad", L"a\x4e2d"},
      {"four-byte form", "\xf0\x9f\x98\x80", Wide({0x1F600})},
      {"byte that starts nothing", "\xff", L"\xfffd"},
      {"truncated sequence is one part", "\xe4\xb8", L"\xfffd"},
      {"truncated sequence before ascii", "\xe4\xb8" "a", L"\xfffd" L"a"},
      {"overlong form", "\xc0\xaf", L"\xfffd\xfffd"},
      {"overlong three-byte form", "\xe0\x80\xaf", L"\xfffd\xfffd\xfffd"},
      {"encoded surrogate", "\xed\xa0\x80", L"\xfffd\xfffd\xfffd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},
      {"embedded NUL kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    std::wstring out;
    const bool clean = utf::AppendWideFromUtf8(c.bytes.data(), c.bytes.size(), out);
    EXPECT_EQ(out, c.text) << c.name;
    EXPECT_EQ(clean, out.find(L'\xfffd') == std::wstring::npos) << c.name;
    EXPECT_EQ(utf::WideFromUtf8(c.bytes), c.text) << c.name;
  }
}

TEST(Utf8, EncodingTakesSurrogatesAsTheCallerSays) {
  struct Case {
    const char* name;
    std::wstring text;
    Surrogates surrogates;
    std::string bytes;
    bool clean;
  } cases[] = {
      {"characters of every length", Wide({0x41, 0xE9, 0x4E2D, 0x1F600}), Surrogates::kReplace,
       "A\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},
      {"pair replaced", Wide({0xD83D, 0xDE00}), Surrogates::kReplace, "\xef\xbf\xbd\xef\xbf\xbd", false},
      {"pair joined", Wide({0xD83D, 0xDE00}), Surrogates::kJoinPairs, "\xf0\x9f\x98\x80", true},
      {"lone high replaced when joining", Wide({0xD83D, 0x41}), Surrogates::kJoinPairs, "\xef\xbf\xbd" "A", false},
      {"reversed pair replaced when joining", Wide({0xDE00, 0xD83D}), Surrogates::kJoinPairs,
       "\xef\xbf\xbd\xef\xbf\xbd", false},
      {"beyond U+10FFFF", Wide({0x110000}), Surrogates::kJoinPairs, "\xef\xbf\xbd", false},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    EXPECT_EQ(utf::AppendUtf8(c.text.data(), c.text.size(), out, c.surrogates), c.clean) << c.name;
    EXPECT_EQ(out, "x" + c.bytes) << c.name;
    EXPECT_EQ(utf::Utf8FromWide(c.text, c.surrogates), c.bytes) << c.name;
  }
}

TEST(Utf16, PairsAreJoinedAndBrokenUnitsReplacedOrKept) {
  const std::wstring text = L"A\x4e2d\x1F600";
  const std::string bytes("A\0\x2d\x4e\x3d\xd8\x00\xde", 8);
  EXPECT_EQ(utf::Utf16LeFromWide(text), bytes);
  EXPECT_EQ(utf::WideFromUtf16Le(bytes), text);
  EXPECT_EQ(utf::Utf16FromWide(text).size(), 4u);
  EXPECT_EQ(utf::WideFromUtf16Le(std::string("A\0B", 3)), std::wstring(L"A\xfffd"));  // odd length

  struct Case {
    const char* name;
    std::u16string units;
    Surrogates surrogates;
    std::wstring text;
  } cases[] = {
      {"high alone", u"\xd83d" u"a", Surrogates::kReplace, L"\xfffd" L"a"},
      {"reversed pair", u"\xde00\xd83d", Surrogates::kReplace, L"\xfffd\xfffd"},
      {"reversed pair kept", u"\xde00\xd83d", Surrogates::kKeep, Wide({0xDE00, 0xD83D})},
      {"pair joined when keeping", u"\xd83d\xde00" u"a", Surrogates::kKeep, Wide({0x1F600, 0x61})},
  };
  for (const Case& c : cases) EXPECT_EQ(utf::WideFromUtf16(c.units, c.surrogates), c.text) << c.name;
}

TEST(Utf16, WideTextGoesToUnitsAsTheCallerSays) {
  struct Case {
    const char* name;
    std::wstring text;
    Surrogates surrogates;
    std::u16string units;
  } cases[] = {
      {"beyond U+10FFFF", Wide({0x110000}), Surrogates::kKeep, u"\xfffd"},
      {"lone surrogates replaced", Wide({0xDC00, 0xD800}), Surrogates::kReplace, u"\xfffd\xfffd"},
      {"lone surrogates kept", Wide({0xDC00, 0xD800}), Surrogates::kKeep, u"\xdc00\xd800"},
      {"pair replaced", Wide({0xD83D, 0xDE00}), Surrogates::kReplace, u"\xfffd\xfffd"},
      {"pair kept as a pair", Wide({0xD83D, 0xDE00}), Surrogates::kJoinPairs, u"\xd83d\xde00"},
      {"lone high replaced when joining", Wide({0xD83D}), Surrogates::kJoinPairs, u"\xfffd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf::Utf16FromWide(c.text, c.surrogates), c.units) << c.name;
    std::string bytes;
    for (char16_t u : c.units) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    EXPECT_EQ(utf::Utf16LeFromWide(c.text, c.surrogates), bytes) << c.name;
  }
}

TEST(Utf16, KeptLoneSurrogatesGoThereAndBack) {
  const std::u16string units = {0x4E2D, 0xD83D, 0xDE00, 0xDC00, 0xD800, 0x0041};
  const std::wstring wide = utf::WideFromUtf16(units, Surrogates::kKeep);
  EXPECT_EQ(wide.size(), 5u);
  EXPECT_EQ(static_cast<uint32_t>(wide[1]), 0x1F600u);
  EXPECT_EQ(utf::Utf16FromWide(wide, Surrogates::kKeep), units);
}

}  // namespace
