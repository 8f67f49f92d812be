/*
 * Checks the conversions between wide text and UTF-8 or GBK bytes, in both directions, against
 * tables of cases. A loop passes each row to the conversion call and compares the returned count,
 * the last error on failure and the converted text. The system code page is read from the
 * environment, so its test starts a child process per setting and compares what the child prints.
 * The GBK rows that pass CP_ACP need this process itself to run with 936 as its system code page.
 */
#include <gtest/gtest.h>

#include <string>

#include "testing/support.h"
#include "windows.h"

namespace {

const char kChineseUtf8[] = "\xe4\xb8\xad\xe6\x96\x87";  // 中文
const char kChineseGbk[] = "\xd6\xd0\xce\xc4";
const wchar_t kChineseWide[] = L"\x4e2d\x6587";

// One call of MultiByteToWideChar and its outcome. Input lengths count bytes, while buffer sizes
// and results count wide characters: the six UTF-8 bytes of the sample text give 2, or 3 when the
// NUL is converted too.
struct DecodeCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::string input;
  int inputLength;  // as passed: -1 counts up to and including the NUL
  int bufferSize;   // 0 asks for the size
  int expectedResult;
  DWORD expectedError;  // checked when the result is 0
  std::wstring expectedText;
};

// A wide character holds a whole code point here, so the four bytes of U+1F600 become one unit and
// not a surrogate pair. Without the strict flag a broken sequence becomes U+FFFD: in "a ff e4 b8
// z" the stray ff gives one and the cut-off e4 b8 gives one, which makes 4 characters.
TEST(Win32Text, MultiByteToWideCharFollowsTheBufferRules) {
  const DecodeCase cases[] = {
      {"utf8 exact", CP_UTF8, 0, kChineseUtf8, 6, 8, 2, 0, kChineseWide},
      {"utf8 with nul", CP_UTF8, 0, kChineseUtf8, -1, 8, 3, 0, std::wstring(kChineseWide) + L'\0'},
      {"utf8 size query", CP_UTF8, 0, kChineseUtf8, -1, 0, 3, 0, L""},
      {"utf8 buffer short", CP_UTF8, 0, kChineseUtf8, 6, 1, 0, ERROR_INSUFFICIENT_BUFFER, L""},
      {"utf8 invalid replaced", CP_UTF8, 0, "a\xff\xe4\xb8z", 5, 8, 4, 0, L"a\xfffd\xfffdz"},
      {"utf8 invalid strict", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, 8, 0, ERROR_NO_UNICODE_TRANSLATION, L""},
      {"utf8 surrogate strict", CP_UTF8, MB_ERR_INVALID_CHARS, "\xed\xa0\x80", 3, 8, 0, ERROR_NO_UNICODE_TRANSLATION, L""},
      {"utf8 above bmp", CP_UTF8, 0, "\xf0\x9f\x98\x80", 4, 8, 1, 0, L"\x1F600"},
      {"gbk exact", 936, 0, kChineseGbk, 4, 8, 2, 0, kChineseWide},
      {"acp is gbk", CP_ACP, 0, kChineseGbk, -1, 8, 3, 0, std::wstring(kChineseWide) + L'\0'},
      {"gbk truncated strict", CP_ACP, MB_ERR_INVALID_CHARS, "a\xd6", 2, 8, 0, ERROR_NO_UNICODE_TRANSLATION, L""},
      {"gbk truncated replaced", CP_ACP, 0, "a\xd6", 2, 8, 2, 0, L"a\xfffd"},
      {"gbk buffer short", CP_ACP, 0, kChineseGbk, -1, 2, 0, ERROR_INSUFFICIENT_BUFFER, L""},
      {"empty input", CP_UTF8, 0, "", 0, 8, 0, ERROR_INVALID_PARAMETER, L""},
      {"bad length", CP_UTF8, 0, "a", -2, 8, 0, ERROR_INVALID_PARAMETER, L""},
      {"unknown code page", 12345, 0, "a", 1, 8, 0, ERROR_INVALID_PARAMETER, L""},
      {"flag not for utf8", CP_UTF8, MB_PRECOMPOSED, "a", 1, 8, 0, ERROR_INVALID_FLAGS, L""},
  };
  for (const auto& c : cases) {
    wchar_t buffer[16] = {};
    // A marker that no row expects, so a failing call that sets no error of its own is noticed.
    SetLastError(0xdead);
    int result = MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), c.inputLength,
                                     c.bufferSize ? buffer : nullptr, c.bufferSize);
    EXPECT_EQ(result, c.expectedResult) << c.name;
    if (result == 0) {
      EXPECT_EQ(GetLastError(), c.expectedError) << c.name;
    } else if (c.bufferSize) {
      // Built from the returned count and not up to a NUL, so that a converted terminator is
      // compared as well.
      EXPECT_EQ(std::wstring(buffer, result), c.expectedText) << c.name;
    }
  }
}

// The reverse direction: input lengths count wide characters, buffer sizes and results count
// bytes. The sample text takes 6 bytes in UTF-8 and 4 in GBK, with one more when the NUL is
// included.
struct EncodeCase {
  const char* name;
  UINT codePage;
  DWORD flags;
  std::wstring input;
  int inputLength;
  int bufferSize;
  // Replaces characters that the code page lacks; null leaves the choice to the call, which then
  // writes "?". UTF-8 refuses a value here.
  const char* defaultChar;
  bool askUsedDefault;
  int expectedResult;
  DWORD expectedError;
  std::string expectedBytes;
  BOOL expectedUsedDefault;
};

TEST(Win32Text, WideCharToMultiByteFollowsTheBufferRules) {
  const EncodeCase cases[] = {
      {"utf8 exact", CP_UTF8, 0, kChineseWide, 2, 16, nullptr, false, 6, 0, kChineseUtf8, FALSE},
      {"utf8 with nul", CP_UTF8, 0, kChineseWide, -1, 16, nullptr, false, 7, 0, std::string(kChineseUtf8, 7), FALSE},
      {"utf8 size query", CP_UTF8, 0, kChineseWide, -1, 0, nullptr, false, 7, 0, "", FALSE},
      {"utf8 buffer short", CP_UTF8, 0, kChineseWide, 2, 5, nullptr, false, 0, ERROR_INSUFFICIENT_BUFFER, "", FALSE},
      {"utf8 lone surrogate", CP_UTF8, 0, L"a\xd800", 2, 16, nullptr, false, 4, 0, "a\xef\xbf\xbd", FALSE},
      {"utf8 lone surrogate strict", CP_UTF8, WC_ERR_INVALID_CHARS, L"a\xd800", 2, 16, nullptr, false, 0,
       ERROR_NO_UNICODE_TRANSLATION, "", FALSE},
      {"utf8 refuses default char", CP_UTF8, 0, L"a", 1, 16, "?", false, 0, ERROR_INVALID_PARAMETER, "", FALSE},
      {"gbk exact", CP_ACP, 0, kChineseWide, 2, 16, nullptr, true, 4, 0, kChineseGbk, FALSE},
      {"gbk with nul", 936, 0, kChineseWide, -1, 16, nullptr, false, 5, 0, std::string(kChineseGbk, 5), FALSE},
      {"gbk lacks emoji", CP_ACP, 0, L"a\x1F600" L"b", 3, 16, nullptr, true, 3, 0, "a?b", TRUE},
      {"gbk own default", CP_ACP, 0, L"\x1F600\x4e2d", 2, 16, "*", true, 3, 0, "*\xd6\xd0", TRUE},
      {"gbk size query", CP_ACP, 0, kChineseWide, -1, 0, nullptr, false, 5, 0, "", FALSE},
      {"gbk buffer short", CP_ACP, 0, kChineseWide, 2, 3, nullptr, false, 0, ERROR_INSUFFICIENT_BUFFER, "", FALSE},
      {"strict not for gbk", CP_ACP, WC_ERR_INVALID_CHARS, L"a", 1, 16, nullptr, false, 0, ERROR_INVALID_FLAGS, "", FALSE},
      {"empty input", CP_ACP, 0, L"", 0, 16, nullptr, false, 0, ERROR_INVALID_PARAMETER, "", FALSE},
  };
  for (const auto& c : cases) {
    // Must hold at least the largest bufferSize in the table, which is 16.
    char buffer[16] = {};
    // Neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison.
    BOOL usedDefault = 7;
    SetLastError(0xdead);
    int result = WideCharToMultiByte(c.codePage, c.flags, c.input.c_str(), c.inputLength,
                                     c.bufferSize ? buffer : nullptr, c.bufferSize, c.defaultChar,
                                     c.askUsedDefault ? &usedDefault : nullptr);
    EXPECT_EQ(result, c.expectedResult) << c.name;
    if (result == 0) {
      EXPECT_EQ(GetLastError(), c.expectedError) << c.name;
      continue;
    }
    if (c.bufferSize) {
      EXPECT_EQ(std::string(buffer, result), c.expectedBytes) << c.name;
    }
    if (c.askUsedDefault) {
      EXPECT_EQ(usedDefault, c.expectedUsedDefault) << c.name;
    }
  }
}

// Prints the system code page, then the length and first byte of é converted with it. Under 936
// the character takes two bytes starting with a8, which gives "2 a8".
TEST_CHILD_MODE(print_acp) {
  std::printf("%u\n", GetACP());
  char gbk[8] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, L"\x00e9", 1, gbk, sizeof gbk, nullptr, nullptr);
  std::printf("%d %02x\n", n, n > 0 ? static_cast<unsigned char>(gbk[0]) : 0);
  return 0;
}

TEST(Win32Text, SystemCodePageComesFromTheEnvironment) {
  testing_support::TempRoot scratch(false);
  struct Case {
    const char* setting;
    const char* expectedOutput;
  } cases[] = {
      {"AGENTDESK_CODEPAGE=1252", "1252\n1 e9\n"},  // é is one byte in the Western code page
      {"AGENTDESK_CODEPAGE=936", "936\n2 a8\n"},    // and two in GBK
      {"AGENTDESK_CODEPAGE=banana", "936\n2 a8\n"},
  };
  for (const auto& c : cases) {
    std::string out = scratch.file("out.txt");
    testing_support::ChildProcess child;
    ASSERT_TRUE(child.startChild("print_acp", {}, {c.setting}, out));
    ASSERT_EQ(child.wait(std::chrono::seconds(20)), 0);
    std::string text = testing_support::ReadFile(out);
    // Searched for and not compared as a whole, because the output file can also hold the warning
    // about a bad setting.
    EXPECT_NE(text.find(c.expectedOutput), std::string::npos) << c.setting << ": " << text;
    if (std::string(c.setting).find("banana") != std::string::npos) {
      EXPECT_NE(text.find("win32: code page \"banana\""), std::string::npos) << text;
    }
    // The next setting uses the same file name, and must not find this one's output there.
    std::remove(out.c_str());
  }
}

}  // namespace
