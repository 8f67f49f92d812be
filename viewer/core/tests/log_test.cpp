/*
 * Checks the log file's format, rotation and level or folder switches, then the level each logging
 * call uses. The FileAccount tests print with a fixed time, read the file back by native path and
 * compare its UTF-16 text after the two-byte mark. FileLogger is tried on a folder that can't be
 * made, and LogWriter runs against a logger that records in memory. Each file test has its own
 * folder, so rotation in one doesn't disturb another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/utf.h"
#include "testing/support.h"
#include "viewer/core/File.h"
#include "viewer/core/FileAccount.h"
#include "viewer/core/FileLogger.h"
#include "viewer/core/LogWriter.h"

namespace {

std::string native(const std::string& relative) { return std::string(getenv("AGENTDESK_DRIVE_ROOT")) + "/" + relative; }

// Encodes expected text as the log stores it, so it can be compared with the raw bytes of the
// file.
std::string utf16(const std::wstring& text) {
  std::string out;
  utf::AppendUtf16Le(text.c_str(), text.size(), out, utf::Surrogates::kJoinPairs);
  return out;
}

// Callers cut off the two-byte mark first, or it would be decoded as a character of the text.
std::wstring textOf(const std::string& utf16le) { return utf::WideFromUtf16Le(utf16le.data(), utf16le.size()); }

// 10:04:05.123 on some day, as the log's clock reads it.
const DateTime kTime(1700000000000LL - (1700000000000LL % 86400000) + 36245123);

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count(const std::wstring& text, const std::wstring& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FileAccount, FirstOpenRotatesAndStartsAFreshFile) {
  ASSERT_TRUE(File(L"C:\\log").mkdir());
  // Index 0 is the content of the current log and index n that of agentdesk.n.log.
  const char* older[] = {"current", "one", "two", "three", "four", "five"};
  ASSERT_TRUE(testing_support::WriteFile(native("log/agentdesk.log"), older[0]));
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(testing_support::WriteFile(native("log/agentdesk." + std::to_string(n) + ".log"), older[n]));
  }

  // Rotation happens in the constructor, before anything is printed.
  FileAccount account(L"C:\\log", 3);
  for (int n = 1; n <= 5; ++n) {
    // Each file has moved up one number: "current" is now in .1 and "four" in .5. The old "five"
    // is dropped, since no .6 is made.
    EXPECT_EQ(older[n - 1], testing_support::ReadFile(native("log/agentdesk." + std::to_string(n) + ".log"))) << n;
  }
  EXPECT_FALSE(File(L"C:\\log\\agentdesk.6.log").exists());

  account.print(1234, 5678, kTime, 3, L"text");
  account.print(1234, 5678, kTime, 4, L"dropped at level 3");
  // Line breaks inside the text are removed, so one call gives one line in the file: "twolines".
  account.print(1234, 5678, kTime, 1, L"two\r\nlines\n");

  std::string bytes = testing_support::ReadFile(native("log/agentdesk.log"));
  ASSERT_GE(bytes.size(), 2u);
  // The byte order mark of UTF-16 little endian.
  EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
  std::wstring text = textOf(bytes.substr(2));
  std::wstring stars(56, L'*');
  wchar_t pidText[16];
  // The header shows the process id padded to five places, so its width is taken from the
  // formatted text.
  swprintf(pidText, 16, L"[%5d] ", static_cast<int>(GetCurrentProcessId()));
  ASSERT_EQ(0u, text.find(L"\n" + stars + L"\n" + pidText)) << std::string(text.begin(), text.end());
  size_t begin = text.find(L" New Program Log Begin\n" + stars + L"\n\n");
  ASSERT_NE(std::wstring::npos, begin);
  // The date between: "yyyy-mm-dd hh:mm:ss:mmm".
  EXPECT_EQ(23u, begin - (58 + wcslen(pidText)));
  // The sign before the text depends on the level: "+" for 3 and "!" for 1.
  EXPECT_TRUE(endsWith(bytes, utf16(L"[1234/5678] 10:04:05 + text\r\n[1234/5678] 10:04:05 ! twolines\r\n")));
}

TEST(FileAccount, LevelSwitchesAppendWithoutANewHeader) {
  // The folder isn't made beforehand; the account has to create it.
  FileAccount account(L"C:\\levels", 5);
  account.print(1, 2, kTime, 9, L"debug dropped");
  account.print(1, 2, kTime, 5, L"detail kept");
  account.updateSettings(L"C:\\levels", 9);
  account.print(1, 2, kTime, 9, L"debug kept");
  account.updateSettings(L"C:\\levels", 3);
  // The change to 0 is itself logged before logging stops, so it must be the last line even after
  // the print that follows.
  account.updateSettings(L"C:\\levels", 0);
  account.print(1, 2, kTime, 1, L"while off");
  // The account is still open here, so the lines must reach the file without waiting for its
  // destructor.
  std::wstring afterOff = textOf(testing_support::ReadFile(native("levels/agentdesk.log")).substr(2));
  EXPECT_TRUE(endsWith(std::string(afterOff.begin(), afterOff.end()),
                       "! Log verbosity level has been changed from 3 to 0\r\n"));

  // Switching on again continues the same file: the change from 0 to 3 follows the earlier lines,
  // without a second header or a rotation.
  account.updateSettings(L"C:\\levels", 3);
  account.print(1, 2, kTime, 3, L"back");
  std::wstring text = textOf(testing_support::ReadFile(native("levels/agentdesk.log")).substr(2));
  std::string narrow(text.begin(), text.end());
  EXPECT_EQ(std::string::npos, narrow.find("debug dropped"));
  EXPECT_NE(std::string::npos, narrow.find("] 10:04:05 : detail kept\r\n"));
  EXPECT_NE(std::string::npos, narrow.find("] 10:04:05:123   debug kept\r\n")) << "milliseconds above level 8";
  EXPECT_NE(std::string::npos, narrow.find("! Log verbosity level has been changed from 5 to 9\r\n"));
  EXPECT_EQ(std::string::npos, narrow.find("while off"));
  EXPECT_TRUE(endsWith(narrow, "! Log verbosity level has been changed from 0 to 3\r\n[   1/   2] 10:04:05 + back\r\n"));
  EXPECT_EQ(1u, count(text, L"New Program Log Begin"));
  EXPECT_FALSE(File(L"C:\\levels\\agentdesk.1.log").exists()) << "no rotation when switched on again";
}

TEST(FileAccount, FolderChangeStartsAFreshFileInTheNewFolder) {
  FileAccount account(L"C:\\first", 3);
  account.print(1, 2, kTime, 3, L"in first");
  // The old file ends with a note of the change, and the new folder gets a file with its own mark
  // and header.
  account.updateSettings(L"C:\\second", 3);
  account.print(1, 2, kTime, 3, L"in second");

  std::wstring first = textOf(testing_support::ReadFile(native("first/agentdesk.log")).substr(2));
  std::string firstNarrow(first.begin(), first.end());
  EXPECT_TRUE(endsWith(firstNarrow, "! Log directory has been changed from \"C:\\first\" to \"C:\\second\"\r\n"));
  std::string secondBytes = testing_support::ReadFile(native("second/agentdesk.log"));
  EXPECT_EQ("\xFF\xFE", secondBytes.substr(0, 2));
  std::wstring second = textOf(secondBytes.substr(2));
  EXPECT_EQ(1u, count(second, L"New Program Log Begin"));
  EXPECT_EQ(1u, count(second, L"in second"));
  EXPECT_EQ(0u, count(second, L"in first"));
}

TEST(FileAccount, LevelZeroTouchesNothing) {
  FileAccount account(L"C:\\quiet", 0);
  // Even a level 0 message is dropped when the limit is 0, and the folder isn't created.
  account.print(1, 2, kTime, 0, L"nothing");
  EXPECT_FALSE(File(L"C:\\quiet").exists());

  // A folder that cannot be made leaves logging off, without an error to the caller.
  ASSERT_TRUE(testing_support::WriteFile(native("blocked"), "a file, not a folder"));
  // The path is taken by a plain file, so the folder can't be made; print() must return normally
  // and leave that file alone.
  FileLogger logger(L"C:\\blocked", 3);
  logger.print(3, L"lost quietly");
  EXPECT_EQ("a file, not a folder", testing_support::ReadFile(native("blocked")));
}

// Keeps what reaches the logger in memory. print() doesn't check the level itself, so a line
// missing from the list was held back by the caller.
class RecordingLogger : public Logger {
 public:
  void print(int level, const wchar_t* text) override { lines.emplace_back(level, text); }
  bool acceptsLevel(int level) const override { return level <= maxLevel; }
  std::vector<std::pair<int, std::wstring>> lines;
  int maxLevel = 9;
};

TEST(LogWriter, LevelsOfTheOperations) {
  RecordingLogger logger;
  LogWriter log(&logger);
  log.logInternalError(L"%d", 0);
  log.logError(L"%s", L"e");
  log.logMessage(L"m");
  log.logInfo(L"i");
  log.logDetail(L"d");
  log.logDebug(L"g%c", L'!');
  // Both the level of each call and its formatted text are compared, in call order.
  std::vector<std::pair<int, std::wstring>> expected = {{0, L"0"}, {1, L"e"}, {3, L"m"}, {4, L"i"}, {5, L"d"}, {9, L"g!"}};
  EXPECT_EQ(expected, logger.lines);

  logger.lines.clear();
  // Level 9 is now refused by acceptsLevel(), so LogWriter must not pass the debug line on, while
  // level 3 still gets through.
  logger.maxLevel = 3;
  log.logDebug(L"not formatted, not printed");
  log.logMessage(L"kept");
  EXPECT_EQ(1u, logger.lines.size());

  // A LogWriter without a logger must accept calls and drop them.
  LogWriter silent(nullptr);
  silent.logError(L"nowhere");
}

}  // namespace
