#include "foundation/encoding_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EncodingHelpers, Base64DecodeRules) {
  const std::pair<const char*, std::string> cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QU\r\nJ D*", "ABC"},     // characters outside the alphabet are skipped
      {"QUJDRA", "ABC"},         // a partial group at the end is dropped
      {"QUJDR", "ABC"},
      {"QUJD=QUJD", "ABC"},      // the first "=" ends the text
      {"QUJDR=", ""},            // "=" after a single character: malformed
      {"Q=", ""},
      {"=QUJD", ""},
      {"", ""},
      {"!!!!", ""},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(Base64DecodeString(std::string(text)), bytes) << text;
    const std::string narrow(text);
    EXPECT_EQ(Base64DecodeString(std::wstring(narrow.begin(), narrow.end())), bytes) << text;
  }
  // A wide character outside the alphabet must not alias to one inside it ('A' + 0x100).
  EXPECT_EQ(Base64DecodeString(std::wstring(L"\u0141UJD")), "");
}

TEST(EncodingHelpers, Base64OfSystemCodePageText) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("A"), "QQ==");
  EXPECT_EQ(Base64Encode("AB"), "QUI=");
  EXPECT_EQ(Base64Encode(std::string("\xff\x00\xfe", 3)), "/wD+");
  EXPECT_EQ(WStrToBase64(L"中文"), L"1tDOxA==");  // GBK bytes D6 D0 CE C4
  EXPECT_EQ(Base64ToWStr(L"1tDOxA=="), L"中文");
  EXPECT_EQ(Base64ToWStr(L"Q="), L"");

  std::vector<std::wstring> list = {L"1tDOxA==", L"QUJD", L"Q="};
  Base64DecodeList(list);
  EXPECT_EQ(list, (std::vector<std::wstring>{L"中文", L"ABC", L""}));
}

TEST(EncodingHelpers, HexIsFourDigitsPerUtf16Unit) {
  EXPECT_EQ(WStrToHex(L"中a"), L"4e2d0061");
  EXPECT_EQ(WStrToHex(L"\U0001F600"), L"d83dde00");  // a surrogate pair is two units
  EXPECT_EQ(HexToWStr(L"4e2d0061"), L"中a");
  EXPECT_EQ(HexToWStr(L"4E2D"), L"中");
  EXPECT_EQ(HexToWStr(L"d83dde00"), L"\U0001F600");
  EXPECT_EQ(HexToWStr(L""), L"");
  EXPECT_EQ(HexToWStr(L"4e2"), L"");        // not a multiple of 4
  EXPECT_EQ(HexToWStr(L"4e2d00g1"), L"");   // not hex
  EXPECT_EQ(HexToWStr(L"4e2d 061"), L"");
}

TEST(EncodingHelpers, Md5AndUrlEncoding) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex(std::string("\0\xff", 2)).size(), 32u);

  EXPECT_EQ(UrlEncode("a Z9-_.~/"), "a+Z9%2D%5F%2E%7E%2F");
  EXPECT_EQ(UrlEncode(std::string("\xd6\xd0\x00", 3)), "%D6%D0%00");
  EXPECT_EQ(UrlEncodeW(L"中 a&b=c"), L"%D6%D0+a%26b%3Dc");  // GBK bytes, upper-case hex
}

}  // namespace
