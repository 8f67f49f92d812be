/*
 * Checks the text class, the strict integer parser and the exception types with tables of inputs
 * and expected results. Targets often start with some old text or number, which shows whether a
 * call replaced it or, on failure, left it alone. The UTF-8 cases put U+1F600 into a single
 * wchar_t and so need one wider than 16 bits. The system error texts are expected in English,
 * while the socket error is compared with what FormatMessageW returns for the user's language.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/core/AuthCanceledException.h"
#include "viewer/core/EOFException.h"
#include "viewer/core/Exception.h"
#include "viewer/core/SocketException.h"
#include "viewer/core/StringStorage.h"
#include "viewer/core/SystemException.h"
#include "viewer/core/string_parsing.h"
#include "windows.h"

namespace {

// Copies by range and not as a C string, so zero bytes take part in the comparison.
std::string bytesOf(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

TEST(StringStorage, SubstringClampsBothEnds) {
  struct Case {
    // The end is inclusive: 0..0 is "a" and 5..5 is "f". An end past the text is pulled back to
    // the last character, so 3..100 gives "def"; a start past the text or after the end gives an
    // empty result.
    size_t start, end;
    const wchar_t* expected;
  } cases[] = {
      {3, 100, L"def"}, {10, 12, L""}, {0, 0, L"a"}, {2, 1, L""}, {0, StringStorage::npos, L"abcdef"}, {5, 5, L"f"},
  };
  StringStorage s(L"abcdef");
  for (const Case& c : cases) {
    StringStorage out(L"junk");
    s.getSubstring(c.start, c.end, &out);
    EXPECT_STREQ(c.expected, out.getString()) << c.start << ".." << c.end;
  }
}

TEST(StringStorage, RemovePastTheEndThrowsAndKeepsText) {
  StringStorage s(L"abcdef");
  try {
    // 2 + 5 = 7 reaches past the 6 characters. The call refuses the whole range instead of
    // removing what is there.
    s.remove(2, 5);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(L"An incorrect StringStorage::remove() usage", e.getMessage());
  }
  EXPECT_STREQ(L"abcdef", s.getString());
  // A start past the end is refused even when nothing would be removed.
  EXPECT_THROW(s.remove(7, 0), Exception);
  EXPECT_THROW(s.remove(1, StringStorage::npos), Exception);  // start + count must not wrap
  // 2 + 4 = 6 ends exactly at the end of the text, which is the largest range allowed from here.
  s.remove(2, 4);
  EXPECT_STREQ(L"ab", s.getString());
}

TEST(StringStorage, SearchesAndEdits) {
  StringStorage empty;
  // An empty text has no last character to compare, so the answer is false.
  EXPECT_FALSE(empty.endsWith(L'\\'));
  EXPECT_STREQ(L"", empty.getString());

  StringStorage path(L"C:\\dir/sub\\a.txt");
  EXPECT_EQ(2u, path.findChar(L'\\'));
  EXPECT_EQ(10u, path.findLast(L'\\'));
  // The earliest position in the text wins, not the first character of the set: the slash is
  // listed first but stands at 6, the backslash at 2.
  EXPECT_EQ(2u, path.findOneOf(L"/\\"));
  EXPECT_EQ(StringStorage::npos, path.findChar(L'?'));
  EXPECT_EQ(StringStorage::npos, path.findOneOf(L"?*"));

  // The 2 is the length of the set and not a limit on removals; all three separators go.
  path.removeChars(L"\\/", 2);
  EXPECT_STREQ(L"C:dirsuba.txt", path.getString());

  StringStorage mixed(L"AbC-Ä1");
  mixed.toLowerCase();
  EXPECT_EQ(L'a', mixed.getString()[0]);
  EXPECT_EQ(L'c', mixed.getString()[2]);
  // The digit is still at index 5, so converting the letter before it did not change the length.
  EXPECT_EQ(L'1', mixed.getString()[5]);

  StringStorage a(L"abc");
  EXPECT_TRUE(a.isEqualTo(L"abc"));
  EXPECT_FALSE(a.isEqualTo(L"ABC"));
  // The cast makes this a null text pointer. Null equals no text, not even the empty one checked
  // next.
  EXPECT_FALSE(a.isEqualTo(static_cast<const wchar_t*>(nullptr)));
  EXPECT_FALSE(empty.isEqualTo(static_cast<const wchar_t*>(nullptr)));
  a.appendString(nullptr);
  a.setString(nullptr);
  EXPECT_TRUE(a.isEmpty());
}

TEST(StringStorage, FormatUsesWideConventionsWithoutLengthLimit) {
  StringStorage s;
  // In these formats %s and %c take wide arguments and %S and %C narrow ones, the Windows rule for
  // wide formats and the reverse of standard C for %S. %ls and %hs fix the width whatever the
  // format.
  s.format(L"%s|%S|%c|%C|%5d|%I64d|%u|%%|%ls|%hs", L"中文", "narrow", L'中', 'n', 42, -1234567890123LL, 7u,
           L"wide", "hs");
  EXPECT_STREQ(L"中文|narrow|中|n|   42|-1234567890123|7|%|wide|hs", s.getString());

  std::wstring longText(10000, L'x');
  s.format(L"[%s]", longText.c_str());
  // 10000 characters and the two brackets.
  EXPECT_EQ(10002u, s.getLength());
}

TEST(StringStorage, Utf8OfTextIncludesTerminator) {
  // Every result ends with a zero byte. A surrogate without its partner becomes U+FFFD, the bytes
  // EF BF BD, and the character after it is kept. A pair is joined into one character: 0xD83D and
  // 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, four bytes in UTF-8.
  struct Case {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"", std::string("\0", 1)},
      {L"\u00e9", std::string("\xC3\xA9\0", 3)},
      {L"中文abc", std::string("\xE4\xB8\xAD\xE6\x96\x87" "abc\0", 10)},
      {std::wstring(1, wchar_t(0xD800)), std::string("\xEF\xBF\xBD\0", 4)},              // lone high surrogate
      {std::wstring{wchar_t(0xDC00), L'a'}, std::string("\xEF\xBF\xBD" "a\0", 5)},      // lone low surrogate
      {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, std::string("\xF0\x9F\x98\x80\0", 5)},  // a pair
      {std::wstring(1, wchar_t(0x1F600)), std::string("\xF0\x9F\x98\x80\0", 5)},
  };
  for (const Case& c : cases) {
    StringStorage s(c.text.c_str());
    std::vector<char> bytes;
    s.toUtf8(&bytes);
    EXPECT_EQ(c.utf8, bytesOf(bytes)) << c.utf8.size();
  }
}

TEST(StringStorage, TextFromUtf8) {
  // The text ends at the first zero byte, so "ab", zero, "cd" gives "ab". A valid beginning that
  // is cut off gives one U+FFFD, as E4 B8 does. Bytes that fit no valid sequence give one each:
  // two for C0 AF, three for ED A0 80.
  struct Case {
    std::string utf8;
    std::wstring text;
  } cases[] = {
      {"\xC3\xA9", L"\u00e9"},
      {"\xE4\xB8\xAD\xE6\x96\x87", L"中文"},
      {std::string("ab\0cd", 5), L"ab"},
      {std::string("\0", 1), L""},
      {"\xE4\xB8", L"\uFFFD"},                          // truncated sequence
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},          // an encoded surrogate is not a character
      {"\xC0\xAF", L"\uFFFD\uFFFD"},                    // overlong
      {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
      {"a\xFF" "b", L"a\uFFFDb"},
  };
  for (const Case& c : cases) {
    StringStorage s(L"old");
    s.fromUtf8(c.utf8.data(), c.utf8.size());
    EXPECT_EQ(c.text, std::wstring(s.getString())) << c.utf8;
  }
  StringStorage s(L"kept");
  try {
    // Size 0 is an error and keeps the old text, unlike a single zero byte, which is a valid empty
    // text.
    s.fromUtf8("", 0);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(L"Cannot convert a string from the UTF8 format", e.getMessage());
  }
  EXPECT_STREQ(L"kept", s.getString());
}

TEST(ParseIntStrict, AcceptsOnlyOneWholeInteger) {
  // Space is accepted before the number but not after it, and the whole text must be used up.
  // Values outside 32 bits are refused, not clamped. The lowest value is written as -2147483647 -
  // 1 because 2147483648 by itself does not fit an int.
  struct Case {
    const wchar_t* text;
    bool ok;
    int value;
  } cases[] = {
      {L"12", true, 12},
      {L"-7", true, -7},
      {L"+5", true, 5},
      {L" 3", true, 3},
      {L"2147483647", true, 2147483647},
      {L"-2147483648", true, -2147483647 - 1},
      {L"12a", false, 0},
      {L"", false, 0},
      {L" ", false, 0},
      {L"12 ", false, 0},
      {L"-", false, 0},
      {L"1.5", false, 0},
      {L"2147483648", false, 0},
      {L"-2147483649", false, 0},
      {L"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // 99 is not a value in the table, so finding it afterwards proves that a refused text left the
    // output alone.
    int out = 99;
    EXPECT_EQ(c.ok, parseIntStrict(c.text, &out)) << c.text;
    EXPECT_EQ(c.ok ? c.value : 99, out) << c.text;
  }
  int out = 1;
  EXPECT_FALSE(parseIntStrict(nullptr, &out));
}

TEST(Exceptions, SystemExceptionComposesItsMessage) {
  // With a user text and a code the message is the text followed by the description in brackets;
  // without a text it is the description alone. A code the system has no text for is named by its
  // number. Code 0 means no system error, so the user text serves as both message and description.
  struct Case {
    const wchar_t* userText;
    int code;
    const wchar_t* message;
    const wchar_t* description;
  } cases[] = {
      {L"Can't open", 5, L"Can't open (system error: Access is denied (error code 5))",
       L"Access is denied (error code 5)"},
      {nullptr, 80, L"The file exists (error code 80)", L"The file exists (error code 80)"},
      {L"x", 987654, L"x (system error: Error code 987654)", L"Error code 987654"},
      {nullptr, 0,
       L"Thrown a system exception but the program cannot identify the corresponding system error.",
       L"Thrown a system exception but the program cannot identify the corresponding system error."},
      {L"only mine", 0, L"only mine", L"only mine"},
  };
  for (const Case& c : cases) {
    SystemException e(c.userText, c.code);
    EXPECT_STREQ(c.message, e.getMessage());
    EXPECT_STREQ(c.description, e.getSystemErrorDescription());
    EXPECT_EQ(c.code, e.getErrorCode());
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Without a code argument the constructor takes the thread's last error, so no other call may
  // come between SetLastError and this line.
  SystemException fromLastError(L"Open");
  EXPECT_EQ(2, fromLastError.getErrorCode());
  EXPECT_STREQ(L"Open (system error: The system cannot find the file specified (error code 2))",
               fromLastError.getMessage());
}

// The socket error reads in the user's language; the system error keeps its English text.
TEST(Exceptions, SocketErrorSpeaksTheUsersLanguage) {
  wchar_t expected[256] = {};
  // No insert arguments are passed, so the flag that leaves placeholders alone is needed.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, WSAECONNREFUSED,
                 GetUserDefaultUILanguage(), expected, 256, nullptr);
  EXPECT_STREQ(SocketException(WSAECONNREFUSED).getMessage(), expected);
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE) {
    // The socket message keeps the closing line break that the system text has. The description of
    // a SystemException below has neither the final full stop nor the line break.
    EXPECT_STREQ(SocketException(WSAECONNREFUSED).getMessage(), L"由于目标计算机积极拒绝，无法连接。\r\n");
  }
  EXPECT_STREQ(SystemException(L"x", WSAECONNREFUSED).getSystemErrorDescription(),
               L"No connection could be made because the target machine actively refused it (error code 10061)");
}

TEST(Exceptions, CaughtThroughTheirBases) {
  try {
    // Catching the base by reference keeps the object and its message. Code that handles an
    // IOException therefore handles an early end of data too.
    throw EOFException(L"End of file reached");
  } catch (const IOException& e) {
    EXPECT_STREQ(L"End of file reached", e.getMessage());
  }
  try {
    throw AuthCanceledException(L"cancelled");
  } catch (const Exception& e) {
    EXPECT_STREQ(L"cancelled", e.getMessage());
  }
}

}  // namespace
