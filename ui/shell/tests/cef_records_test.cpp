// The texts the browser wrapper reads from the host and builds for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/shell/CCEFControlUI.h"
#include "ui/shell/cef_records.h"

namespace {

TEST(CefRecords, PageCallsSplitIntoANameAndItsArguments) {
  // In the row with "C:\dir", the backslash before "d" escapes nothing and stays, the doubled one
  // becomes a single backslash, and the ";" after it ends the piece; the last "\;" is then an
  // argument ";". In the last row four backslashes become two, and the one at the end of the text
  // stands for itself.
  const struct {
    std::wstring text;
    std::wstring name;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"JS_CommitDataCloseDlg;{\"a\":1}", L"JS_CommitDataCloseDlg", {L"{\"a\":1}"}},
      {L"JS_SearchCompany", L"JS_SearchCompany", {}},
      {L"JS_Three;a;;c;", L"JS_Three", {L"a", L"", L"c"}},
      {L";x", L"", {L"x"}},
      // The host's escapes: a ";" and a backslash inside a piece; any other backslash as it stands.
      {L"JS_Echo;a\\;b;c", L"JS_Echo", {L"a;b", L"c"}},
      {L"JS_Echo;C:\\dir\\\\;\\;", L"JS_Echo", {L"C:\\dir\\", L";"}},
      {L"JS_Echo;{\"a\":\"x\\\"y\\n\"}", L"JS_Echo", {L"{\"a\":\"x\\\"y\\n\"}"}},
      {L"JS_Echo;\\\\\\\\;end\\", L"JS_Echo", {L"\\\\", L"end\\"}},
  };
  for (const auto& c : cases) {
    std::wstring name;
    std::vector<std::wstring> arguments;
    ASSERT_TRUE(SplitPageCall(c.text, &name, &arguments));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(arguments, c.arguments);
  }
  std::wstring name;
  std::vector<std::wstring> arguments;
  // The empty text is the only one refused: even ";x" above is a call, with an empty name.
  EXPECT_FALSE(SplitPageCall(L"", &name, &arguments));
}

TEST(CefRecords, CopyDataTextStopsAtItsNulAndCopesWithoutOne) {
  // The length is given because the bytes contain NULs. They form the units "J", "S", NUL and "X",
  // and the "X" behind the terminator must not appear.
  const std::string bytes("J\0S\0\0\0X\0", 8);
  EXPECT_EQ(CopyDataText(bytes.data(), bytes.size()), L"JS");
  EXPECT_EQ(CopyDataText(bytes.data(), 3), L"J");  // odd length, no terminator
  EXPECT_EQ(CopyDataText(nullptr, 4), L"");
}

TEST(CefRecords, TheDownloadRecordIsReadAndTheChosenPathWrittenWithinItsFields) {
  std::string bytes(ZTCEFDownloadRecord::kBytes, '\0');
  bytes[0] = 0x39;
  bytes[1] = 0x30;  // 12345
  // Two characters of three bytes each and ".txt" make 10 bytes; the zeros already in the buffer
  // end the text.
  std::memcpy(&bytes[4], "\xE6\x8A\xA5\xE5\x91\x8A.txt", 10);
  std::memcpy(&bytes[264], "http://h/f", 10);
  ZTCEFDownloadRecord record = ZTCEFDownloadRecord::From(bytes.data(), bytes.size());
  EXPECT_EQ(record.ProcessId(), 12345u);
  EXPECT_EQ(record.Name(), L"报告.txt");
  EXPECT_EQ(record.Url(), L"http://h/f");
  // A path longer than the field is cut before a character that would not fit.
  record.SetPath(L"C:\\" + std::wstring(200, L'目'));
  // "C:\" takes 3 bytes and 85 characters of 3 bytes take 255, together 258. One more would need
  // 261, so the cut falls at 258 and not at 259.
  EXPECT_LE(WideToUtf8(record.Name()).size(), 259u);
  // A character cut in half would not decode to the original one.
  EXPECT_EQ(record.Name().back(), L'目');
  // The URL field starts at 264, right where the name field ends (4 + 260), so an unchanged URL
  // shows that the long path stayed inside its own field.
  EXPECT_EQ(record.Url(), L"http://h/f");
  // Short and unterminated records are read within their fields.
  EXPECT_EQ(ZTCEFDownloadRecord::From("ab", 2).Url(), L"");
  const std::string full(ZTCEFDownloadRecord::kBytes, 'A');
  // No byte of this record is zero, so the only NUL in the URL field is the one From puts into its
  // last byte: 1200 - 1 = 1199 characters remain.
  EXPECT_EQ(ZTCEFDownloadRecord::From(full.data(), full.size()).Url().size(), ZTCEFDownloadRecord::kUrlBytes - 1);
}

TEST(CefRecords, SuggestedNamesBecomePlainFileNames) {
  const struct {
    std::wstring suggested, name;
  } cases[] = {
      {L"report.txt", L"report.txt"},     {L"..\\..\\Windows\\evil.exe", L"evil.exe"},
      {L"/etc/passwd", L"passwd"},        {L"a:b*c?.txt", L"abc.txt"},
      {L"..", L"download"},               {L"", L"download"},
      {L" .hidden. ", L"hidden"},
  };
  // The path cases keep only what follows the last slash of either kind, and ".." loses both dots
  // and falls back to "download".
  for (const auto& c : cases) EXPECT_EQ(SafeDownloadName(c.suggested), c.name) << WideToUtf8(c.suggested);
}

TEST(CefRecords, ThePageTokenIsTheMd5OfTheRandomTextAndTheKey) {
  std::string random;
  ASSERT_TRUE(RandomFromReply("APIResult;8f3a2;", &random));
  EXPECT_EQ(random, "8f3a2");
  // A reply without the prefix, such as an error page, is refused.
  EXPECT_FALSE(RandomFromReply("<html>error</html>", &random));
  // The expected digest fixes the order: random text first, key directly after it.
  EXPECT_EQ(MakePageToken("8f3a2", L"key"), Utf8ToWide(Md5Hex("8f3a2key")));
  // An MD5 digest has 16 bytes, written as two hex digits each.
  EXPECT_EQ(MakePageToken("8f3a2", L"key").size(), 32u);
}

TEST(CefRecords, TokensAreHiddenInLogLines) {
  // Both keys are masked in one text, and "&" ends a value, so "b=2" stays readable.
  EXPECT_EQ(WithoutToken(L"http://h/p?a=1&PassPhrase=abc&AuthCode=abc&b=2"),
            L"http://h/p?a=1&PassPhrase=***&AuthCode=***&b=2");
  // A "#" ends the value as well and keeps the fragment.
  EXPECT_EQ(WithoutToken(L"x?PassPhrase=abc#top"), L"x?PassPhrase=***#top");
  EXPECT_EQ(WithoutToken(L"no token"), L"no token");
}

TEST(CefRecords, ScriptCallsQuoteEveryArgumentAsAScriptString) {
  EXPECT_EQ(CCEFControlUI::ScriptOf(L"setCompanyInfo", {L"ACME"}), L"window.setCompanyInfo('ACME')");
  EXPECT_EQ(CCEFControlUI::ScriptOf(L"refresh", {}), L"window.refresh()");
  EXPECT_EQ(CCEFControlUI::ScriptOf(L"f", {L"it's", L"a\\b\r\n"}), L"window.f('it\\'s','a\\\\b\\r\\n')");
  // The quotes in the input come out escaped, so the alert call remains part of the string and
  // does not become code.
  EXPECT_EQ(ScriptString(L"');alert(1);('"), L"'\\');alert(1);(\\''");
}

}  // namespace
