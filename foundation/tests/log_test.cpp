/*
 * Checks CZTLog by what it leaves on disk: cases start a log on a folder of the test drive, write
 * lines and read the UTF-16LE files back through Today, Lines and TextOf. A line goes to the day's
 * file or to the file of its category, and lines written before Start are held until it is called.
 * Threads and child processes append to one file at the same time to show that no line is lost or
 * torn. The last cases need no file and check how secrets are masked in text.
 */
#include "foundation/CZTLog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "testing/app_folder.h"

namespace {

using foundation_test::AppFile;
using foundation_test::FromUtf16Le;
using testing_support::ReadFile;

class LogTest : public foundation_test::AppFolderTest {
 protected:
  // Builds the native path of today's file. The date is padded to eight digits, and the suffix
  // carries the underscore: "_web" selects the file of category "web".
  std::string Today(const char* suffix = "") {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "log/%04d%02d%02d%s.log", now.wYear, now.wMonth, now.wDay, suffix);
    return AppFile(name);
  }
  // The file's lines without their CR LF; checks the byte-order mark and the line ends.
  std::vector<std::wstring> Lines(const std::string& file) {
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(bytes.substr(0, 2), "\xff\xfe") << file;
    // The mark is cut off before decoding. A file shorter than two bytes counts as empty text,
    // since substr(2) would throw on it.
    const std::wstring text = FromUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : "");
    std::vector<std::wstring> lines;
    size_t start = 0;
    // For "a\r\nb\r\n", start moves from 0 to 3 to 6, which is the size of the text. An unfinished
    // last line would leave start short of the size and fail the check after the loop.
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
  }
  // The time stamp takes 14 characters: twelve for hours to milliseconds and two spaces. A line no
  // longer than that gives an empty text.
  static std::wstring TextOf(const std::wstring& line) { return line.size() > 14 ? line.substr(14) : L""; }
};

TEST_F(LogTest, LineFormatAndUtf16File) {
  CZTLog log;
  log.Start(L"C:\\app\\log\\", true);
  log.Write(L"hello 中文 \U0001F600");
  log.Write(L"second");
  const std::vector<std::wstring> lines = Lines(Today());
  ASSERT_EQ(lines.size(), 2u);
  const std::wregex format(L"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  hello 中文 \U0001F600$");
  EXPECT_TRUE(std::regex_match(lines[0], format));
  EXPECT_EQ(TextOf(lines[1]), L"second");
  // The mark is written once, at the start of a new file.
  EXPECT_EQ(ReadFile(Today()).find("\xff\xfe", 2), std::string::npos);
}

TEST_F(LogTest, CategoriesGoToFilesOfTheirOwn) {
  CZTLog log;
  // The folder is given without its closing backslash here, which must make no difference.
  log.Start(L"C:\\app\\log", true);
  log.Write(L"main line");
  log.Write(L"web line", L"web");
  log.Write(L"unit line", L"f00000001_3");
  log.Write(L"hourly line", L"web", true);
  log.Write(L"from a peer", L"..\\..\\evil/name");
  // Of the five lines, only the one without a category is in the day's own file. The hourly "web"
  // line is not in the "_web" file either, because its file also carries the hour.
  EXPECT_EQ(Lines(Today()).size(), 1u);
  ASSERT_EQ(Lines(Today("_web")).size(), 1u);
  EXPECT_EQ(TextOf(Lines(Today("_web"))[0]), L"web line");
  EXPECT_EQ(Lines(Today("_f00000001_3")).size(), 1u);

  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring hourly = log.GetFilePath(L"web", true, now);
  // The hour has two digits, so at nine o'clock the name ends in "_web_09.log".
  EXPECT_NE(hourly.find(FormatWStr(L"_web_%02d.log", now.wHour)), std::wstring::npos);
  EXPECT_TRUE(FileExists(hourly));
  // A category never leaves the log folder.
  const std::wstring evil = log.GetFilePath(L"..\\..\\evil/name", false, now);
  // The last backslash must be the one that closes the folder, so the whole category has become a
  // single file name. The folder text has 11 characters, which puts that backslash at position 10.
  EXPECT_EQ(evil.rfind(L'\\'), std::wstring(L"C:\\app\\log\\").size() - 1);
  EXPECT_TRUE(FileExists(evil));
}

TEST_F(LogTest, LinesBeforeStartAreWrittenAtStart) {
  CZTLog log;
  log.Write(L"early one");
  log.Write(L"early web", L"web");
  log.Write(L"early two");
  // Until Start is called the log only holds its lines and makes no folder.
  EXPECT_FALSE(FileExists(L"C:\\app\\log\\"));
  log.Start(L"C:\\app\\log\\", true);
  log.Write(L"late");
  const std::vector<std::wstring> lines = Lines(Today());
  // The held lines keep their order and their category, and they come before the first line
  // written after Start.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(TextOf(lines[0]), L"early one");
  EXPECT_EQ(TextOf(lines[1]), L"early two");
  EXPECT_EQ(TextOf(lines[2]), L"late");
  EXPECT_EQ(Lines(Today("_web")).size(), 1u);
}

TEST_F(LogTest, EarlyLinesBeyondTheLimitAreCountedNotKept) {
  CZTLog log;
  for (size_t i = 0; i < CZTLog::kMaxPendingLines + 5; ++i) log.Write(L"x");
  log.Start(L"C:\\app\\log\\", true);
  const std::vector<std::wstring> lines = Lines(Today());
  // Five lines go over the limit and are dropped. One closing line gives their number, which makes
  // the file one line longer than the limit.
  ASSERT_EQ(lines.size(), CZTLog::kMaxPendingLines + 1);
  EXPECT_NE(lines.back().find(L"5 lines"), std::wstring::npos);
}

TEST_F(LogTest, DisabledLogWritesNothing) {
  CZTLog log;
  log.Write(L"early");
  // Starting with false discards the held line, drops later ones and does not even create the
  // folder.
  log.Start(L"C:\\app\\log\\", false);
  log.Write(L"late");
  EXPECT_FALSE(FileExists(L"C:\\app\\log\\"));
}

TEST_F(LogTest, TwoThreadsLoseNoLine) {
  CZTLog log;
  log.Start(L"C:\\app\\log\\", true);
  constexpr int kLines = 1500;
  // Both threads use one category, so they append to the same file.
  auto writer = [&log](const wchar_t* name) {
    for (int i = 0; i < kLines; ++i) log.Write(FormatWStr(L"%s %d", name, i), L"threads");
  };
  std::thread a(writer, L"a"), b(writer, L"b");
  a.join();
  b.join();
  // Each text holds its thread's name and a number, so the set reaches 2 * 1500 = 3000 entries
  // only if no line is missing. The file is read after both joins, when nothing is being written.
  std::set<std::wstring> seen;
  for (const std::wstring& line : Lines(Today("_threads"))) seen.insert(TextOf(line));
  EXPECT_EQ(seen.size(), 2u * kLines);
  EXPECT_TRUE(seen.count(L"a 0") && seen.count(L"b 1499"));
}

// Writes lines into the shared daily log of category "procs", as a second agentdesk or the
// watchdog copy does beside the first.
TEST_CHILD_MODE(write_log_lines) {
  CZTLog log;
  log.Start(L"C:\\app\\log\\", true);
  // The parent passes a name and a line count; at() throws if either is missing.
  const int count = std::stoi(args.at(1));
  for (int i = 0; i < count; ++i) log.Write(FormatWStr(L"%hs %d", args.at(0).c_str(), i), L"procs");
  return 0;
}

TEST_F(LogTest, ProcessesAppendingOneFileLoseAndTearNoLine) {
  constexpr int kProcesses = 4;
  constexpr int kLines = 300;
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<testing_support::ChildProcess>());
    ASSERT_TRUE(children.back()->startChild("write_log_lines", {"p" + std::to_string(p), std::to_string(kLines)}));
  }
  // The children were all started before this first wait, so that their writes can overlap. The
  // file is read only after each of them has ended with 0.
  for (auto& child : children) ASSERT_EQ(child->wait(std::chrono::seconds(60)), 0);
  std::set<std::wstring> seen;
  // The pattern covers a whole line, so half a line, or two lines run together, does not match.
  const std::wregex format(L"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  p\\d \\d+$");
  for (const std::wstring& line : Lines(Today("_procs"))) {
    EXPECT_TRUE(std::regex_match(line, format)) << "torn line: " << WideToUtf8(line);
    seen.insert(TextOf(line));
  }
  // 4 * 300 = 1200 different texts show that none is lost. The check for a single mark covers the
  // moment when several processes meet a new file at once.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kLines));
  EXPECT_EQ(ReadFile(Today("_procs")).find("\xff\xfe", 2), std::string::npos) << "one byte-order mark, at the start";
}

TEST_F(LogTest, ALogFolderOthersCouldReadIsNarrowedAndSaysSo) {
  const std::string folder = AppFile("log");
  std::filesystem::create_directories(folder);
  // The mode is set explicitly because the one given at creation depends on the umask.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  CZTLog log;
  log.Start(L"C:\\app\\log\\", true);
  log.Write(L"first");
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(Today().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::vector<std::wstring> lines = Lines(Today());
  // The log adds one line of its own about the changed folder, ahead of the first line written.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextOf(lines[0]), L"the log folder C:\\app\\log\\ could be read by other users; it is now its owner's only");
  EXPECT_EQ(TextOf(lines[1]), L"first");
}

TEST_F(LogTest, AFolderRemovedUnderTheLogIsNotBroughtBack) {
  CZTLog log;
  log.Start(L"C:\\gone\\log\\", true);
  log.Write(L"first");
  // The log folder alone is made again ...
  std::filesystem::remove_all(foundation_test::NativeRoot() + "/gone/log");
  log.Write(L"second");
  EXPECT_TRUE(FileExists(L"C:\\gone\\log\\"));
  // ... but not the program's folder: a copy that outlives its folder (a test's) leaves none.
  std::filesystem::remove_all(foundation_test::NativeRoot() + "/gone");
  log.Write(L"third");
  EXPECT_FALSE(FileExists(L"C:\\gone\\"));
}

TEST_F(LogTest, ProcessLogStartsBesideTheProgram) {
  // The process's log starts once in a program: the case runs in a test program of its own.
  if (!std::getenv("AGENTDESK_PROCESS_LOG_CHILD")) {
    const std::string output = foundation_test::NativeRoot() + "/process_log_child.out";
    testing_support::ChildProcess child;
    // Starts this same program with a filter for this one case. The environment variable makes the
    // child skip this branch and run the checks below.
    ASSERT_TRUE(child.start(testing_support::SelfExe(), {"--gtest_filter=LogTest.ProcessLogStartsBesideTheProgram"},
                            {"AGENTDESK_PROCESS_LOG_CHILD=1"}, output));
    EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0) << ReadFile(output);
    return;
  }
  WriteLog(L"before start", L"web");
  // Without arguments the log uses the "log" folder in the program folder, which the fixture has
  // set to C:\app\.
  CZTLog::GetInstance().Start();
  WriteLogText(L"after start", L"web");
  WriteLog(std::wstring(L"no tag"));
  // The line written before Start was held and is in the file together with the later one.
  EXPECT_EQ(Lines(Today("_web")).size(), 2u);
  EXPECT_EQ(Lines(Today()).size(), 1u);
}

TEST_F(LogTest, DebugTraceOnlyWhileMarkerExists) {
  CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
  ASSERT_FALSE(CZTLog::IsDebugTraceOn());
  WriteDebugLog(L"hidden", L"debug");
  // That nothing appears can only be watched for a while, so the wait is expected to run out.
  EXPECT_FALSE(testing_support::WaitFor([this] { return !ReadFile(Today("_debug")).empty(); },
                                        std::chrono::milliseconds(50)));
  ASSERT_TRUE(WriteStringToFile(CZTLog::kDebugMarkerPath, "", false));
  // The switch may follow the marker with a delay. A line written before it is noticed would be
  // dropped, so the case waits for the switch first.
  ASSERT_TRUE(testing_support::WaitFor([] { return CZTLog::IsDebugTraceOn(); },
                                       std::chrono::seconds(3)));
  WriteDebugLog(L"shown", L"debug");
  const std::vector<std::wstring> lines = Lines(Today("_debug"));
  // Only one line: the earlier one was dropped, not held until tracing was turned on.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(TextOf(lines[0]), L"shown");
}

TEST(LogMasking, SecretsNeverShow) {
  // Seven characters become four stars, so the mask does not give away the length. An empty secret
  // stays empty, which shows that there was none.
  EXPECT_EQ(MaskSecret(L"hunter2"), L"****");
  EXPECT_EQ(MaskSecret(L""), L"");
  // Names must match as a whole, so mypwd stays while pwd is masked. A value ends at "&" or a
  // space: "x y" becomes "**** y". An empty value gets no stars.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"GET /a.php?UserName=bob&PassPhrase=s3cr3t&x=1", L"GET /a.php?UserName=bob&PassPhrase=****&x=1"},
      {L"pwd=abc", L"pwd=****"},
      {L"login?mypwd=abc&pwd=def", L"login?mypwd=abc&pwd=****"},
      {L"token=&pwd=x y", L"token=&pwd=**** y"},
  };
  for (const auto& [text, masked] : cases) {
    EXPECT_EQ(MaskUrlParameters(text, {L"PassPhrase", L"pwd", L"token"}), masked) << text;
  }
}

TEST(LogMasking, SecretsInQueriesBodiesJsonAndPeerItems) {
  // MaskSecrets brings its own list of names. In JSON a value runs to its closing quote and an
  // escaped quote does not end it, so t\"k is masked whole. Elsewhere "&", ";" or a space ends the
  // value.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/a.php?UserName=bob&PassWord=s3&Version=1", L"/a.php?UserName=bob&PassWord=****&Version=1"},
      {L"PassPhrase2=abc", L"PassPhrase2=****"},
      {L"{\"usertoken\":\"t\\\"k\",\"x\":1}", L"{\"usertoken\":\"****\",\"x\":1}"},
      {L"{\"Token\": \"tk\", \"password\":\"\"}", L"{\"Token\": \"****\", \"password\":\"\"}"},
      {L"header:login pwd:abc id:7", L"header:login pwd:**** id:7"},
      {L"AuthCode=9;next", L"AuthCode=****;next"},
      {L"{\"sessionid\":\"s-77\"} sessionid=s-78 next", L"{\"sessionid\":\"****\"} sessionid=**** next"},
      // Names that merely contain a secret's name, and secret names without a value, stay.
      {L"with_password=1&save_password:1&mypwd=2", L"with_password=1&save_password:1&mypwd=2"},
      {L"the token is gone", L"the token is gone"},
      {L"", L""},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(MaskSecrets(text), masked) << WideToUtf8(text);
}

}  // namespace
