// agentdesk as a program: single instance and hand-over between real processes, the start-up
// that the window-extension library refuses, and the crash hook in a child that crashes.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/CrashHook.h"
#include "foundation/app_state.h"
#include "foundation/encoding_helpers.h"
#include "foundation/single_instance.h"
#include "foundation/vmtbase_binding.h"
#include "testing/app_folder.h"

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;
using foundation_test::AppFile;

// Runs the real program and crashing child processes in a test application folder and judges them
// by what they leave behind: exit codes, log lines, windows, status logs and crash files. A test
// first installs the program with the libraries it wants, then starts copies that each write to a
// numbered output file, and polls the log, as the processes run on their own. The crash hook test
// instead launches child modes of the test binary: one crashes under the installed hook, and the
// other acts as the reporter and records its arguments.
class AgentdeskTest : public foundation_test::AppFolderTest {
 protected:
  void Install(std::vector<std::string> names) {
    names.insert(names.begin(), "agentdesk");
    ASSERT_TRUE(ts::InstallPrograms(AppFile(""), names));
  }
  bool Start(ts::ChildProcess& child, const std::vector<std::string>& args) {
    child.endDescendantsWithIt();  // its watchdog copy
    return child.start(AppFile("agentdesk"), args, {}, AppFile("out" + std::to_string(++m_starts) + ".txt"));
  }
  // Today's main log as UTF-8.
  std::string Log() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, "log/%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    const std::string bytes = ts::ReadFile(AppFile(name));
    // Skips the two bytes in front of the UTF-16 text. A log shorter than that reads as empty, so
    // LogHas can poll while it is still being created.
    return WideToUtf8(foundation_test::FromUtf16Le(bytes.size() >= 2 ? bytes.substr(2) : ""));
  }
  bool LogHas(const std::string& text, int times = 1) {
    // The count covers the whole log, so lines of earlier runs in the same test stay in it:
    // waiting for a second start-up needs times = 2.
    return ts::WaitFor([&] {
      const std::string log = Log();
      int found = 0;
      for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size()) ++found;
      return found >= times;
    }, 20s);
  }
  int m_starts = 0;
};

TEST_F(AgentdeskTest, SecondStartHandsItsCommandLineToTheFirstAndANewOneStartsAfterAKill) {
  Install({"Pellium.so", "VMTBase.so"});
  ts::ChildProcess first;
  ASSERT_TRUE(Start(first, {}));
  // Waiting here makes sure the first process is the running instance; started together, either of
  // the two could win the mutex.
  ASSERT_TRUE(LogHas("agentdesk is up")) << Log();

  const std::string imparam = Base64Encode(R"({"usertoken":"secret","action":"connect"})");
  ts::ChildProcess second;
  ASSERT_TRUE(Start(second, {"-URL=zidevereve://user_unique_id=f00000042&imparam=" + imparam}));
  EXPECT_EQ(second.wait(20s), 0);
  ASSERT_TRUE(LogHas("receive from other agentdesk that ")) << Log();
  EXPECT_TRUE(LogHas("-URL=zidevereve://user_unique_id=f00000042&imparam=****"));
  EXPECT_TRUE(LogHas("start parameters of the other agentdesk taken over"));
  // Searched once, without polling: the lines awaited above show that the command line has already
  // been logged and taken over.
  EXPECT_EQ(Log().find(imparam), std::string::npos) << "the token stays out of the log";

  ts::ChildProcess third;  // no arguments: only brings the first forward
  ASSERT_TRUE(Start(third, {}));
  EXPECT_EQ(third.wait(20s), 0);
  EXPECT_TRUE(LogHas("asked to come to the front"));
  EXPECT_TRUE(first.running());

  // Killed, the first leaves no mutex behind, and its watchdog reports it. The base library's
  // logs live while a process maps them: this one does from now on.
  EXPECT_EQ(DumpAllVMTLogs(), L"");
  // The pid is kept before the kill because the watchdog's report is expected to name it.
  const int firstPid = first.pid();
  first.kill(SIGKILL);
  EXPECT_EQ(first.wait(20s), 128 + SIGKILL);
  ts::ChildProcess fourth;
  ASSERT_TRUE(Start(fourth, {}));
  // Two, because the first process's line is still in the log. The fourth is expected to get this
  // far only when the mutex vanished with the killed process.
  ASSERT_TRUE(LogHas("agentdesk is up", 2)) << Log();
  EXPECT_TRUE(fourth.running());
  EXPECT_TRUE(ts::WaitFor([&] {
    return GetVMTStatusValue(DumpAllVMTLogs(), L"AgentdeskCrashed", L"Report") ==
           L"pid " + std::to_wstring(firstPid) + L" ended without closing";
  }, 20s)) << WideToUtf8(DumpAllVMTLogs());

  // A close request from outside ends it as a normal run ends.
  HWND window = FindWindowW(kSupportWindowName, kSupportWindowName);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  // A running instance ends with 1, on WM_CLOSE as on SIGTERM below, unlike the 0 of a start that
  // handed over.
  EXPECT_EQ(fourth.wait(20s), 1);
  ts::ChildProcess fifth;
  ASSERT_TRUE(Start(fifth, {}));
  ASSERT_TRUE(LogHas("agentdesk is up", 3));
  fifth.kill(SIGTERM);
  EXPECT_EQ(fifth.wait(20s), 1);
  // The fourth and fifth account for the two lines; the first was ended by SIGKILL, which a
  // process cannot catch, so it could write none.
  EXPECT_TRUE(LogHas("agentdesk ends", 2));
}

TEST_F(AgentdeskTest, WithoutTheWindowExtensionLibraryStartUpStopsWithItsMessage) {
  Install({"VMTBase.so"});
  ts::ChildProcess agentdesk;
  ASSERT_TRUE(Start(agentdesk, {}));
  EXPECT_EQ(agentdesk.wait(20s), 1);
  EXPECT_TRUE(LogHas("扩展DLL文件接口函数不正确"));
  // The name is out1.txt because each test gets its own fixture object, in which m_starts begins
  // at 0.
  EXPECT_NE(ts::ReadFile(AppFile("out1.txt")).find("扩展DLL文件接口函数不正确"), std::string::npos);
  EXPECT_EQ(FindWindowW(kSupportWindowName, kSupportWindowName), nullptr);
}

// ---- the crash hook --------------------------------------------------------------------------

// The crash reporter of the test: writes the arguments it was started with into a file.
// args: record file, then the reporter's own arguments.
TEST_CHILD_MODE(crash_reporter) {
  if (args.empty()) return 2;
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  return ts::WriteFile(args[0], text) ? 0 : 3;
}

// args: how to crash, record file of the reporter.
TEST_CHILD_MODE(crasher) {
  if (args.size() != 2) return 2;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The hook is told to start this same executable as the reporter. The first two arguments select
  // its child mode, the third is the record file, and the last two are what the file should
  // contain.
  if (!CrashHook::Install(L"C:\\app\\", self, {L"--child", L"crash_reporter", AnsiToWide(args[1]), L"-Drustan", L"123456789"})) {
    return 3;
  }
  // These two states must show up later as "7 8" in the error log and in the type 4 record of the
  // dump.
  RecordAppState(7);
  RecordAppState(8);
  if (args[0] == "segv") {
    volatile uintptr_t address = 0x10;  // read at run time, so the compiler keeps the store
    *reinterpret_cast<volatile int*>(address) = 1;
  }
  if (args[0] == "abort") abort();
  // Reached when no crash happened; the test then sees 4 instead of 128 plus the signal number.
  return 4;
}

// One record of the dump; bytes holds the payload alone, without the 8 bytes of type and length.
struct DumpRecord {
  uint32_t type;
  std::string bytes;
};

uint32_t Le32(const std::string& bytes, size_t at) {
  // memcpy allows an unaligned offset. The bytes are taken in host order, which matches the name
  // on a little-endian machine, and the caller must make sure that four bytes exist from at on.
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

uint64_t Le64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, 8);
  return value;
}

// CRASH.DMP as the README describes it: a 32-byte header, then type/length records up to an end
// record.
std::vector<DumpRecord> ReadDump(const std::string& dump) {
  std::vector<DumpRecord> records;
  for (size_t at = 32; at + 8 <= dump.size();) {
    const uint32_t type = Le32(dump, at), length = Le32(dump, at + 4);
    // A record that claims more bytes than remain ends the reading, so a dump cut short yields no
    // type 0 record and fails the last check of the crash test. With length 4, a record at 32 puts
    // the next one at 44.
    if (at + 8 + length > dump.size()) break;
    records.push_back({type, dump.substr(at + 8, length)});
    at += 8 + length;
    if (type == 0) break;
  }
  return records;
}

TEST_F(AgentdeskTest, CrashLeavesErrorLogDumpAndStartsTheReporter) {
  const struct {
    const char* how;
    int signal;
  } crashes[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}};
  for (const auto& crash : crashes) {
    SCOPED_TRACE(crash.how);
    // Files left by the first round would otherwise satisfy the checks of the second.
    unlink(AppFile("ERRORLOG.TXT").c_str());
    unlink(AppFile("CRASH.DMP").c_str());
    const std::string record = AppFile(std::string("reporter-") + crash.how + ".txt");
    ts::ChildProcess crasher;
    ASSERT_TRUE(crasher.startChild("crasher", {crash.how, record}, {}, AppFile("crasher.txt")));
    // A child ended by a signal is reported as 128 plus its number: 139 for SIGSEGV (11) and 134
    // for SIGABRT (6) on Linux.
    EXPECT_EQ(crasher.wait(30s), 128 + crash.signal) << ts::ReadFile(AppFile("crasher.txt"));
    ASSERT_TRUE(ts::WaitFor([&] { return access(record.c_str(), F_OK) == 0; }, 20s));
    // The record file can exist before its text is written, hence a second wait for the content.
    EXPECT_TRUE(ts::WaitFor([&] { return ts::ReadFile(record) == "-Drustan\n123456789\n"; }, 5s)) << ts::ReadFile(record);

    const std::string errorLog = ts::ReadFile(AppFile("ERRORLOG.TXT"));
    EXPECT_NE(errorLog.find("Signal: " + std::to_string(crash.signal) + " ("), std::string::npos) << errorLog;
    EXPECT_NE(errorLog.find("Registers:\r\n"), std::string::npos);
    EXPECT_NE(errorLog.find("Bytes at the instruction pointer 0x"), std::string::npos);
    EXPECT_NE(errorLog.find("foundation_tests"), std::string::npos) << "the backtrace names the program";
    EXPECT_NE(errorLog.find("State trail (oldest first): 7 8\r\n"), std::string::npos);
    if (crash.signal == SIGSEGV) {
      EXPECT_NE(errorLog.find("Fault address: 0x0000000000000010"), std::string::npos);
    }

    const std::string dump = ts::ReadFile(AppFile("CRASH.DMP"));
    ASSERT_GE(dump.size(), 32u);
    // The explicit length 8 brings the NUL after the seven letters into the comparison.
    EXPECT_EQ(dump.substr(0, 8), std::string("ADCRASH\0", 8));
    EXPECT_EQ(Le32(dump, 8), 1u);
    EXPECT_EQ(Le32(dump, 12), static_cast<uint32_t>(crash.signal));
    EXPECT_EQ(Le32(dump, 20), static_cast<uint32_t>(crasher.pid()));
    if (crash.signal == SIGSEGV) {
      EXPECT_EQ(Le64(dump, 24), 0x10u);
    }
    std::map<uint32_t, std::vector<std::string>> byType;
    for (const DumpRecord& r : ReadDump(dump)) byType[r.type].push_back(r.bytes);
    ASSERT_EQ(byType[1].size(), 1u);
    // The record starts with a 32-bit count, followed by that many 8-byte values: a count of 3
    // means 4 + 8 * 3 = 28 bytes.
    EXPECT_EQ(byType[1][0].size(), 4 + 8 * Le32(byType[1][0], 0));
    ASSERT_EQ(byType[2].size(), 2u);  // code at the instruction pointer, then the stack
    EXPECT_GT(byType[2][1].size(), 8u + 256u);
    ASSERT_EQ(byType[3].size(), 1u);
    EXPECT_NE(byType[3][0].find("[stack]"), std::string::npos);
    ASSERT_EQ(byType[4].size(), 1u);
    // The recorded states 7 and 8, each as a 16-bit little-endian number, oldest first.
    EXPECT_EQ(byType[4][0], std::string("\x07\0\x08\0", 4));
    EXPECT_EQ(byType[0].size(), 1u) << "the dump ends with its end record";
  }
}

TEST_F(AgentdeskTest, CrashReportCopyKeepsTheFilesThroughTheReportLibrary) {
  Install({"Drustan.so"});
  ASSERT_TRUE(ts::WriteFile(AppFile("ERRORLOG.TXT"), "log"));
  ASSERT_TRUE(ts::WriteFile(AppFile("CRASH.DMP"), "dump"));
  ts::ChildProcess reporter;
  ASSERT_TRUE(Start(reporter, {"-Drustan", "123456789"}));
  EXPECT_EQ(reporter.wait(20s), 0);
  std::vector<ZTFileRecord> files;
  ASSERT_TRUE(ListFolder(L"C:\\app\\log_dump\\", true, files));
  // Three files: the copies of the two crash files and the report.txt written beside them.
  ASSERT_EQ(files.size(), 3u);
  std::map<std::wstring, std::string> kept;
  for (const ZTFileRecord& f : files) {
    // The folder that receives the copies must end in the id given on the command line.
    EXPECT_NE(f.path.find(L"_123456789\\"), std::wstring::npos) << WideToUtf8(f.path);
    std::string bytes;
    ReadFileToString(f.path, bytes);
    kept[f.name] = bytes;
  }
  EXPECT_EQ(kept[L"ERRORLOG.TXT"], "log");
  EXPECT_EQ(kept[L"CRASH.DMP"], "dump");
  EXPECT_NE(kept[L"report.txt"].find("unique id: 123456789"), std::string::npos);

  // An id that could lead out of the folder is refused.
  ts::ChildProcess bad;
  ASSERT_TRUE(Start(bad, {"-Drustan", "..\\..\\x"}));
  EXPECT_EQ(bad.wait(20s), 1);
}

}  // namespace
