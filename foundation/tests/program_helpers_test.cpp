#include "foundation/program_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/CZTLog.h"
#include "testing/app_folder.h"
#include "windows.h"

namespace {

using foundation_test::AppFile;
using foundation_test::NativeRoot;
using testing_support::ReadFile;
using testing_support::WaitFor;

TEST_CHILD_MODE(write_cwd) {
  char cwd[4096];
  // Exit code 2 stands for a missing file name or an unreadable folder, 1 for a failed write.
  if (args.empty() || !getcwd(cwd, sizeof cwd)) return 2;
  return testing_support::WriteFile(args[0], cwd) ? 0 : 1;
}

class ProgramHelpersTest : public foundation_test::AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    CZTLog::GetInstance().Start(L"C:\\app\\log\\", true);
  }
  // Returns the raw UTF-16LE bytes, so callers decode them before they search. In the file name,
  // month 4 and day 9 add 409 to the year times 10000, which keeps the zeros in place.
  std::string MainLog() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return ReadFile(foundation_test::AppFile(
        "log/" + std::to_string(now.wYear * 10000 + now.wMonth * 100 + now.wDay) + ".log"));
  }
};

TEST_F(ProgramHelpersTest, StartModuleProgramRunsInTheProgramFolder) {
  const std::string out = AppFile("cwd.txt");
  const std::wstring self = AnsiToWide(testing_support::SelfExe());
  ASSERT_TRUE(StartModuleProgram(L"\"" + self + L"\" --child write_cwd " + AnsiToWide(out), false));
  // The child may still be running when StartModuleProgram returns, so the case waits until its
  // file has content.
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(out).empty(); }, std::chrono::seconds(10)));
  char real[4096];
  // getcwd gives a path without symbolic links, so the expected folder has to be resolved in the
  // same way.
  ASSERT_NE(realpath((NativeRoot() + "/app").c_str(), real), nullptr);
  EXPECT_EQ(ReadFile(out), real);

  EXPECT_FALSE(StartModuleProgram(L"C:\\nosuch\\prog.exe -relogin"));
  // Code 2 is the Windows error for a file that was not found.
  EXPECT_NE(foundation_test::FromUtf16Le(MainLog()).find(L"CreateProcess [C:\\nosuch\\prog.exe -relogin] Fail:2"),
            std::wstring::npos);
}

TEST_F(ProgramHelpersTest, BrowserGetsOnlyWebAddresses) {
  // A stand-in browser in the current folder records what it was given.
  const std::string script = AppFile("chrome");
  // The script adds one line per start and finds its output file from its own path, not from the
  // current folder.
  ASSERT_TRUE(testing_support::WriteFile(script, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/chrome.args\"\n"));
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\app"));

  const std::pair<const wchar_t*, bool> cases[] = {
      {L"https://example.test/page?a=1&b=2", true},
      {L"HTTP://example.test/", true},
      {L"C:\\Windows\\evil.exe", false},
      {L"--user-data-dir=/tmp/x http://a", false},
      {L"file:///etc/passwd", false},
      {L"http://a.test/\" --evil", false},
      {L"", false},
  };
  for (const auto& [url, web] : cases) {
    EXPECT_EQ(IsWebAddress(url), web) << url;
    OpenUrlInBrowser(url);
  }
  // Two of the seven addresses are accepted, so two lines are awaited.
  ASSERT_TRUE(WaitFor([&] {
    const std::string args = ReadFile(AppFile("chrome.args"));
    return std::count(args.begin(), args.end(), '\n') == 2;
  }, std::chrono::seconds(10)));
  // The two browsers run at the same time: their lines come in either order.
  std::vector<std::wstring> opened;
  SplitWStr(AnsiToWide(ReadFile(AppFile("chrome.args"))), L'\n', opened);
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"HTTP://example.test/", L"https://example.test/page?a=1&b=2"}));
  EXPECT_NE(foundation_test::FromUtf16Le(MainLog()).find(L"refused to open a non-web address: C:\\Windows\\evil.exe"),
            std::wstring::npos);
}

TEST_F(ProgramHelpersTest, ForwardPageAddress) {
  // The name is encoded from its GBK bytes, D5 C5 and C8 FD, with the space as "+"; a real plus
  // sign in the code must therefore become %2B. DestURL is Base64 text whose "/" and "=" are
  // percent-encoded too.
  EXPECT_EQ(MakeForwardPageUrl(L"www.example.test", L"http://crm.test/a", L"tok+en", L"张 三"),
            L"http://www.example.test/ztapi/forward.php?UserName=%D5%C5+%C8%FD&AuthCode=tok%2Ben"
            L"&DestURL=aHR0cDovL2NybS50ZXN0L2E%2FRnJvbVBGPTU%3D");
}

TEST_F(ProgramHelpersTest, NoticeSoundWithoutFileIsLogged) {
  PlayNotifySound(true);
  EXPECT_NE(foundation_test::FromUtf16Le(MainLog()).find(L"cannot play C:\\app\\message.wav"), std::wstring::npos);
  // The explicit length 16 keeps the zero bytes of the header. With this file in place, false
  // selects queue.wav and the log must not mention it.
  ASSERT_TRUE(WriteStringToFile(L"C:\\app\\queue.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)));
  PlayNotifySound(false);
  EXPECT_EQ(foundation_test::FromUtf16Le(MainLog()).find(L"queue.wav"), std::wstring::npos);
}

}  // namespace
