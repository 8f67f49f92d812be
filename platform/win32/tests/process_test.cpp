/*
 * Runs the Win32 process, command-line, shell and library calls against real child processes and a
 * real shared library. The test program serves as its own child: started again with --child and a
 * mode name, it runs the matching child mode, which answers through its exit code or a report
 * file. Split parses command lines in the parent and in the child, so the quoting rules are
 * checked both directly and across a real start. A started process is waited on before its final
 * exit code is read, because a running one reads STILL_ACTIVE.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core.h"
#include "shellapi.h"
#include "testing/support.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// Copies the items into strings of their own before LocalFree releases the array, so the result
// does not depend on the system's block.
std::vector<std::wstring> Split(const wchar_t* line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  std::vector<std::wstring> items(argv, argv + count);
  // The array ends with a null entry that the count leaves out. It has to be checked before the
  // array is freed.
  EXPECT_EQ(argv[count], nullptr);
  LocalFree(argv);
  return items;
}

// The first item follows simpler rules than the rest, so a backslash before its closing quote
// stays plain. In the line p """a""" the first quote opens, the next two give a literal quote and
// close, a stands outside, and the last three repeat the pattern, which yields "a" with its
// quotes. A line that begins with a blank has an empty program item.
TEST(Win32CommandLine, SplitsByTheWindowsQuotingRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> items;
  } cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" -autorun", {L"C:\\Program Files\\x.exe", L"-autorun"}},
      {L"\"C:\\a\\\" b", {L"C:\\a\\", L"b"}},  // no escapes in the program item
      {L"p \t a  \"b c\"\t", {L"p", L"a", L"b c"}},
      {L"p a\\\\\\b", {L"p", L"a\\\\\\b"}},           // backslashes not before a quote stay
      {L"p a\\\"b c", {L"p", L"a\"b", L"c"}},         // 2n+1 backslashes: n and a literal quote
      {L"p a\\\\\"b c\" d", {L"p", L"a\\b c", L"d"}},  // 2n backslashes: n, and the quote opens
      {L"p \"a\\\\\"", {L"p", L"a\\"}},
      {L"p d\"e f\"g h", {L"p", L"de fg", L"h"}},
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p a\"\"b", {L"p", L"ab"}},
      {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},  // a doubled quote inside quotes is literal and closes
      {L"p \"\"\"a\"\"\"", {L"p", L"\"a\""}},
      {L"p -URL=\"zidevereve://x?a=1&b=\x4e2d\"", {L"p", L"-URL=zidevereve://x?a=1&b=\x4e2d"}},
      {L" a", {L"", L"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.items) << c.line;

  std::vector<std::wstring> alone = Split(L"");
  ASSERT_EQ(alone.size(), 1u) << "an empty line stands for the program";
  // The item is a Windows path, so it is turned back into a native one before the comparison.
  EXPECT_EQ(win32::ToNativePath(alone[0]), testing_support::SelfExe());
  EXPECT_EQ(CommandLineToArgvW(L"p", nullptr), nullptr);
}

// Writes what the child sees of its start: the command line, its arguments as split by the
// system, and its working folder.
TEST_CHILD_MODE(report_start) {
  std::wstring line = GetCommandLineW();
  std::vector<std::wstring> fromLine = Split(line.c_str());
  // Three items come before the mode's own arguments: the program, --child and the mode name. With
  // two arguments the line must split into five items, and args[0] pairs with fromLine[3].
  bool argsAgree = fromLine.size() == args.size() + 3;
  // The size check above guards the index here: on a mismatch argsAgree is already false and the
  // loop body does not run.
  for (size_t i = 0; argsAgree && i < args.size(); ++i) argsAgree = utf::WideFromUtf8(args[i]) == fromLine[i + 3];
  char cwd[4096];
  std::string report = utf::Utf8FromWide(line) + "\n" + (argsAgree ? "args agree" : "args differ") + "\n" +
                       (getcwd(cwd, sizeof cwd) ? cwd : "?");
  // The report path may be a Windows or a native one, as the two tests pass one of each. The value
  // 42 tells a written report from a failed write, which gives 1, and from an ordinary exit with
  // 0.
  return testing_support::WriteFile(win32::ToNativePath(utf::WideFromUtf8(args.at(0))), report) ? 42 : 1;
}

TEST_CHILD_MODE(sleep_forever) {
  // The wait has no end, so a parent can rely on this child running until it is killed.
  Sleep(INFINITE);
  return 0;
}

TEST_CHILD_MODE(exit_with) { return std::stoi(args.at(0)); }

std::wstring SelfWindowsPath() { return win32::ToWindowsPath(testing_support::SelfExe()); }

TEST(Win32Processes, ChildSeesTheExactCommandLineAndReturnsItsExitCode) {
  testing_support::TempRoot folder(false);
  const std::string reportFile = folder.file("report.txt");
  // The doubled blanks would vanish if the child's line were put together again from its
  // arguments, so an exact match shows that the text itself arrived. The other items cover a
  // quoted blank, an escaped quote, a backslash before a closing quote, non-ASCII text and an
  // empty argument.
  const std::wstring line = L"\"" + SelfWindowsPath() + L"\"  --child report_start " +
                            win32::ToWindowsPath(reportFile) + L" \"a b\"  c\\\"d \"e\\\\\" \x4e2d\x6587 \"\"";
  // CreateProcessW takes a writable buffer and may change it, so the call gets a copy and the
  // original stays fit for the comparison below.
  std::wstring buffer = line;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             win32::ToWindowsPath(folder.path()).c_str(), &startup, &started))
      << GetLastError();
  EXPECT_NE(started.dwProcessId, GetCurrentProcessId());
  ASSERT_EQ(WaitForSingleObject(started.hProcess, 20000), WAIT_OBJECT_0);
  // A zero timeout does not wait: the thread handle must already be signalled once the process
  // handle is.
  EXPECT_EQ(WaitForSingleObject(started.hThread, 0), WAIT_OBJECT_0) << "the main thread ends with the process";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(GetProcessId(started.hProcess), started.dwProcessId);

  // getcwd gives a path with symbolic links resolved, so the expected folder is made canonical
  // too.
  std::string expected = utf::Utf8FromWide(line) + "\nargs agree\n" +
                         std::filesystem::canonical(folder.path()).string();
  EXPECT_EQ(testing_support::ReadFile(reportFile), expected);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
}

TEST(Win32Processes, CommandLineOfAProgramStartedElsewhereIsRebuiltFromItsArguments) {
  testing_support::TempRoot folder(false);
  const std::string reportFile = folder.file("report.txt");
  ChildProcess child;
  // The variable a parent up the line left behind belongs to another command line.
  ASSERT_TRUE(child.startChild("report_start", {reportFile, "a b", "c\"d", ""},
                               {"AGENTDESK_COMMAND_LINE=\"other.exe\" --child report_start x"}));
  ASSERT_EQ(child.wait(20s), 42);
  std::string report = testing_support::ReadFile(reportFile);
  // A search is used because the report starts with the program item and ends with the working
  // folder, which this test leaves open.
  EXPECT_NE(report.find(" --child report_start " + reportFile + " \"a b\" \"c\\\"d\" \"\"\nargs agree\n"),
            std::string::npos)
      << report;
}

TEST(Win32Processes, TerminateProcessEndsTheChildWithTheGivenCode) {
  std::wstring line = L"\"" + SelfWindowsPath() + L"\" --child sleep_forever";
  PROCESS_INFORMATION started = {};
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // Even with the program named in the first parameter, the line repeats it as its first item,
  // because arguments are counted after that item.
  ASSERT_TRUE(CreateProcessW(SelfWindowsPath().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  HANDLE waitOn[] = {started.hThread, started.hProcess};
  // With FALSE one signalled handle would end the wait, so the timeout shows that both thread and
  // process still run. The later wait passes TRUE and needs both to have ended.
  EXPECT_EQ(WaitForMultipleObjects(2, waitOn, FALSE, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(TerminateProcess(started.hProcess, 9));
  EXPECT_EQ(WaitForMultipleObjects(2, waitOn, TRUE, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_FALSE(TerminateProcess(started.hProcess, 1)) << "already ended";
  // The error code has to be read right after the failed call, before another call can replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
}

TEST(Win32Processes, OpenProcessWaitsOnAProcessStartedElsewhere) {
  ChildProcess other;  // started by the test support, not by this layer
  ASSERT_TRUE(other.startChild("sleep_forever"));
  // This handle has the query right alone, so waiting and terminating must each be refused.
  HANDLE limited = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(other.pid()));
  ASSERT_NE(limited, nullptr);
  EXPECT_EQ(WaitForSingleObject(limited, 0), WAIT_FAILED) << "no SYNCHRONIZE right";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The refused call must leave the child alive, since the second handle below expects
  // STILL_ACTIVE.
  EXPECT_FALSE(TerminateProcess(limited, 1)) << "no PROCESS_TERMINATE right";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(limited);

  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(other.pid()));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  other.kill(9);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  // The child was ended from outside the Win32 calls, so the test asks just that the code no
  // longer reads as running.
  EXPECT_NE(code, STILL_ACTIVE);
  CloseHandle(process);
  // Reaping must come before the last lookup: until its parent has waited for it, an ended process
  // still holds its pid.
  other.wait(10s);

  SetLastError(0);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(other.pid())), nullptr) << "reaped and gone";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Win32Processes, StartFailuresReportWindowsCodes) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  std::wstring missing = L"C:\\nowhere\\missing.exe -x";
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &started));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The program exists here, so the missing working folder is the one cause left for the failure.
  std::wstring self = L"\"" + SelfWindowsPath() + L"\" --child exit_with 0";
  EXPECT_FALSE(CreateProcessW(nullptr, self.data(), nullptr, nullptr, FALSE, 0, nullptr, L"C:\\no-such-folder",
                              &startup, &started));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST(Win32Processes, UnquotedProgramPathWithBlanksIsFound) {
  testing_support::TempRoot folder(false);
  const std::string spaced = folder.file("with space");
  std::filesystem::create_directories(spaced);
  ASSERT_TRUE(testing_support::WriteFile(spaced + "/prog", "#!/bin/sh\nexit 3\n"));
  // Without the execute permission the script could not be started.
  std::filesystem::permissions(spaced + "/prog", std::filesystem::perms::owner_all);
  // With no quotes the program name could end at either blank: at "with" or after "with
  // space\prog.exe". Just the second names something that exists, and it is stored as prog, so the
  // .exe ending has to be dropped as well.
  std::wstring line = win32::ToWindowsPath(spaced) + L"\\prog.exe -a";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(started.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
}

TEST(Win32Shell, ShellExecuteStartsProgramsByNameFromTheProgramFolder) {
  // A bare "X.exe" is the executable X beside this program.
  const std::wstring name = utf::WideFromUtf8(std::filesystem::path(testing_support::SelfExe()).filename().string());
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // This flag asks for the process handle in hProcess, which the caller then has to close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  // Both info and the failure table below keep a pointer into this string, so it must outlive
  // them.
  const std::wstring file = name + L".exe";
  info.lpFile = file.c_str();
  info.lpParameters = L"--child exit_with 5";
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
  // Values above 32 mean success; the SE_ERR codes lie at or below 32.
  EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
  ASSERT_NE(info.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(info.hProcess);

  struct Case {
    const wchar_t* verb;
    const wchar_t* file;
    INT_PTR result;
  } failures[] = {
      {L"open", L"https://example.invalid/page", SE_ERR_NOASSOC},
      {L"open", L"C:\\nowhere\\missing.exe", SE_ERR_FNF},
      {L"print", file.c_str(), SE_ERR_NOASSOC},
  };
  // The last case names the program that was just started with success, so its failure comes from
  // the verb print and not from the file.
  for (const Case& c : failures) {
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOWNORMAL)),
              c.result)
        << c.file;
  }
}

TEST(Win32Libraries, LoadsALibraryByItsWindowsNameAndResolvesExports) {
  const std::wstring path = win32::ToWindowsPath(testing_support::BinPath("win32_testlib.dll"));
  HMODULE library = LoadLibraryW(path.c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  using Add = int (*)(int, int);
  auto add = reinterpret_cast<Add>(GetProcAddress(library, "AddNumbers"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(library, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // A bare name is found in the current folder too, and answers the same module.
  ASSERT_EQ(chdir(testing_support::BinDir().c_str()), 0);
  // Looking a module up does not count as a load. The two LoadLibraryW calls therefore need
  // exactly two FreeLibrary calls, and a third must fail.
  EXPECT_EQ(GetModuleHandleW(L"win32_testlib.dll"), library);
  HMODULE again = LoadLibraryW(L"win32_testlib.dll");
  EXPECT_EQ(again, library);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(library));
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(library)) << "freed as often as loaded";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A null name stands for the running program itself.
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(Win32Libraries, MissingOrBrokenLibrariesFailWithWindowsCodes) {
  testing_support::TempRoot folder(false);
  // The file is written as broken.so but asked for as broken.dll. ERROR_BAD_EXE_FORMAT instead of
  // ERROR_MOD_NOT_FOUND shows that the name was mapped and the file was reached.
  ASSERT_TRUE(testing_support::WriteFile(folder.file("broken.so"), "not a shared object"));
  struct Case {
    std::wstring name;
    DWORD error;
  } cases[] = {
      {L"no_such_library.dll", ERROR_MOD_NOT_FOUND},
      {win32::ToWindowsPath(folder.file("broken.dll")), ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name.c_str()), nullptr) << utf::Utf8FromWide(c.name);
    EXPECT_EQ(GetLastError(), c.error) << utf::Utf8FromWide(c.name);
  }
  // The handle is a made-up number, so it has to be checked against the known modules before it is
  // used.
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "AddNumbers"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
