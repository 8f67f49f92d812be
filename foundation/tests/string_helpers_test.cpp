/*
 * Pins down the text helpers case by case: code page conversions, formatting, numbers, splitting,
 * replacing, client IDs and peer messages. Most tests are tables of input and expected result, and
 * they concentrate on the edges where similar helpers differ, such as empty text, signs, overflow
 * and trailing separators. The tests share no state, so a new case is usually one more row.
 */
#include "foundation/string_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(StringHelpers, CodePageConversionsKeepChineseText) {
  const std::wstring text = L"客服 agent";
  EXPECT_EQ(WideToAnsi(text), "\xbf\xcd\xb7\xfe agent");  // GBK, the default system code page
  EXPECT_EQ(AnsiToWide("\xbf\xcd\xb7\xfe agent"), text);
  // The two Chinese characters take three bytes each in UTF-8 but two each in GBK, so a mix-up of
  // the two conversions would show.
  EXPECT_EQ(WideToUtf8(text), "\xe5\xae\xa2\xe6\x9c\x8d agent");
  EXPECT_EQ(Utf8ToWide("\xe5\xae\xa2\xe6\x9c\x8d agent"), text);
  // Embedded NULs are part of the text (peer messages are NUL-separated).
  EXPECT_EQ(WideToUtf8(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));

  std::string out = "stale";
  // Empty input reports false yet still clears the output, so false does not mean that the old
  // text was kept.
  EXPECT_FALSE(WideToUtf8(L"", out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(WideToUtf8(L"x", out));
  EXPECT_EQ(WideToAnsi(L""), "");
  EXPECT_EQ(Utf8ToWide(""), L"");
}

TEST(StringHelpers, FormatWStrUsesWindowsConversions) {
  std::wstring out;
  // %S takes a narrow string in a wide format. 1 << 40 does not fit in 32 bits and so tests %I64d,
  // and %5.2f pads "3.14" to five characters, which gives the second blank in the result.
  ASSERT_TRUE(FormatWStr(out, L"%s=%d %S %c %I64d %5.2f%%", L"名字", 42, "narrow", L'字',
                         static_cast<long long>(1) << 40, 3.14159));
  EXPECT_EQ(out, L"名字=42 narrow 字 1099511627776  3.14%");
  EXPECT_EQ(FormatWStr(L"%ls|%hs|%02d", L"w", "n", 7), L"w|n|07");

  // Results longer than the usual 512-character buffer are not cut.
  const std::wstring longText(2000, L'x');
  // 2000 characters and the two brackets make 2002.
  EXPECT_EQ(FormatWStr(L"[%s]", longText.c_str()).size(), 2002u);
}

TEST(StringHelpers, NumbersFromText) {
  // WStrToInt takes leading digits only; the signed form allows blanks and a sign before them.
  struct Case {
    const wchar_t* text;
    int integer;
    int signedInteger;
    double real;
  };
  // Values out of range stop at the limits of int: "99999999999" gives 2147483647 in both forms.
  // "-7" gives 0 in the unsigned form because '-' is no digit.
  const Case cases[] = {
      {L"", 0, 0, 0.0},         {L"abc", 0, 0, 0.0},        {L"12abc", 12, 12, 12.0},
      {L"-7", 0, -7, -7.0},     {L"  34", 0, 34, 34.0},     {L"3.75kg", 3, 3, 3.75},
      {L"99999999999", 2147483647, 2147483647, 99999999999.0}, {L"+5", 0, 5, 5.0},
      {L"-99999999999", 0, -2147483648, -99999999999.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WStrToInt(c.text), c.integer) << c.text;
    EXPECT_EQ(WStrToSignedInt(c.text), c.signedInteger) << c.text;
    EXPECT_DOUBLE_EQ(WStringToDouble(c.text), c.real) << c.text;
  }
  EXPECT_EQ(IntToWStr(-120), L"-120");
}

TEST(StringHelpers, VersionToNumber) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"3.4", 34}, {L"5.0.2.0", 5020}, {L"", 0}, {L"3.3", 33}, {L"10", 10}, {L"x.1", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(VersionToNumber(text), number) << text;
}

TEST(StringHelpers, SplitStringKeepsTrailingPieceSplitWStrDropsIt) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> splitString;
    std::vector<std::wstring> splitWStr;
  };
  // The helpers differ in what follows the last separator. For "a,b," SplitString adds an empty
  // third piece and SplitWStr stops at two; for empty text they give one empty piece and none.
  const Case cases[] = {
      {L"a,b,c", {L"a", L"b", L"c"}, {L"a", L"b", L"c"}},
      {L"a,b,", {L"a", L"b", L""}, {L"a", L"b"}},
      {L"a,,b", {L"a", L"", L"b"}, {L"a", L"", L"b"}},
      {L",a", {L"", L"a"}, {L"", L"a"}},
      {L"", {L""}, {}},
      {L",", {L"", L""}, {L""}},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> a, b;
    SplitString(c.text, L",", a);
    SplitWStr(c.text, L',', b);
    EXPECT_EQ(a, c.splitString) << c.text;
    EXPECT_EQ(b, c.splitWStr) << c.text;
  }
  // The search resumes one character after an occurrence, so a longer separator leaves its tail.
  std::vector<std::wstring> pieces;
  // The separator is found at index 1 and the next piece starts at index 2, which is the second
  // colon.
  SplitString(L"a::b", L"::", pieces);
  EXPECT_EQ(pieces, (std::vector<std::wstring>{L"a", L":b"}));
}

TEST(StringHelpers, ReplaceAllScansOnAfterEachReplacement) {
  std::wstring text = L"aaa";
  // The inserted "aa" contains the pattern, so a scan that looked at it again would never end.
  ReplaceAll(text, L"a", L"aa");
  EXPECT_EQ(text, L"aaaaaa");
  text = L"a\r\nb\r\n";
  ReplaceAll(text, L"\r\n", L"\n");
  EXPECT_EQ(text, L"a\nb\n");
  // An empty pattern would match everywhere, so it has to leave the text alone.
  ReplaceAll(text, L"", L"x");
  EXPECT_EQ(text, L"a\nb\n");
}

TEST(StringHelpers, ClientIds) {
  // The leading digits are padded with zeros to eight places after the 'f'. Text that starts with
  // no digit counts as 0, so "x1" gives f00000000.
  const std::pair<const wchar_t*, const wchar_t*> formats[] = {
      {L"123", L"f00000123"}, {L"", L"f00000000"}, {L"x1", L"f00000000"},
      {L"42abc", L"f00000042"}, {L"12345678", L"f12345678"},
  };
  for (const auto& [number, id] : formats) EXPECT_EQ(FormatClientId(number), id) << number;
  EXPECT_EQ(FormatClientId(std::string("77")), "f00000077");

  // An ID has nine characters: a small 'f' or a digit, then eight digits.
  const std::pair<const wchar_t*, bool> checks[] = {
      {L"f00000123", true}, {L"123456789", true}, {L"f0000012", false}, {L"f000001234", false},
      {L"F00000123", false}, {L"g00000123", false}, {L"f0000012x", false}, {L"", false},
  };
  for (const auto& [text, ok] : checks) EXPECT_EQ(IsClientIdText(text), ok) << text;
}

TEST(StringHelpers, RandomNumberTextIsDecimal) {
  const std::wstring a = MakeRandomNumberText();
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.find_first_not_of(L"0123456789"), std::wstring::npos);
}

TEST(StringHelpers, ParseMessageItems) {
  using Items = std::map<std::wstring, std::wstring>;
  // A string object is needed here, because a NUL appended as a literal would count as empty text.
  const std::wstring N(1, L'\0');
  struct Case {
    std::wstring text;
    Items items;
    std::wstring data;  // text after "data:", or "-" for no data item
  };
  // The key ends at the first ':', so "text:hi:there" keeps "hi:there" as its value.
  const Case cases[] = {
      {L"header:chat" + N + L"text:hi:there", {{L"header", L"chat"}, {L"text", L"hi:there"}}, L"-"},
      {L"a:1" + N + L"a:2", {{L"a", L"1"}}, L"-"},                                   // first wins
      {L"a:1" + N + L"broken" + N + L"b:2", {{L"a", L"1"}}, L"-"},                  // ends at no ':'
      {L"a:1" + N + N + N + L"b:2", {{L"a", L"1"}, {L"b", L"2"}}, L"-"},            // doubled NULs
      {L"h:x" + N + L"data:" + N + L"raw:1", {{L"h", L"x"}}, N + L"raw:1"},         // data tail
      {L"data:", {}, L""},
      {L"k:", {{L"k", L""}}, L"-"},
      {L"", {}, L"-"},
  };
  for (const Case& c : cases) {
    Items items;
    // The pointer starts neither null nor valid, so a null result proves that the function set it.
    const wchar_t* data = reinterpret_cast<const wchar_t*>(1);
    ParseMessageItems(c.text, L'\0', items, data);
    EXPECT_EQ(items, c.items);
    if (c.data == L"-") {
      EXPECT_EQ(data, nullptr);
    } else {
      ASSERT_NE(data, nullptr);
      // The result points into the caller's own text, which must outlive it. For the row with the
      // data tail it lies at offset 9, after "h:x", the NUL and "data:".
      const size_t offset = static_cast<size_t>(data - c.text.c_str());
      EXPECT_EQ(c.text.substr(offset), c.data);
    }
  }
  // Another separator, and the process-wide one.
  Items items;
  const wchar_t* data = nullptr;
  ParseMessageItems(L"a:1|b:2", L'|', items, data);
  EXPECT_EQ(items, (Items{{L"a", L"1"}, {L"b", L"2"}}));
  // Emptied so that the count of 2 comes from the next call alone.
  items.clear();
  ParseMessageItems(L"a:1" + N + L"b:2", items);
  EXPECT_EQ(items.size(), 2u);
}

}  // namespace
