// The launcher as linkservice starts it: a real linkopener in a private program folder, with
// the client stand-in installed beside it as agentdesk (running, or started by the launcher).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "testing/support.h"
#include "windows.h"

namespace {

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
    ASSERT_NE(root, nullptr);
    // A folder with blanks, as an installation under "C:\Program Files" has.
    m_folder = std::string(root) + "/Program Files/ad";
    // The folder outlives the test: what an earlier test recorded or logged must not count here.
    ASSERT_TRUE(testing_support::EmptyFolder(m_folder));
    ASSERT_TRUE(testing_support::InstallPrograms(m_folder, {"linkopener"}));
    mkdir((m_folder + "/LOG").c_str(), 0700);
    const std::string self = testing_support::SelfExe();
    const std::string stub = testing_support::ReadFile(self.substr(0, self.rfind('/')) + "/linkopener_clientstub");
    ASSERT_FALSE(stub.empty());
    testing_support::WriteFile(m_folder + "/agentdesk", stub);
    chmod((m_folder + "/agentdesk").c_str(), 0755);
    setenv("CLIENTSTUB_RECORD", Record().c_str(), 1);
  }
  void TearDown() override {
    if (HWND window = FindWindowW(L"_vmt_support_wnd_", nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
  }

  std::string Record() const { return m_folder + "/record.txt"; }
  std::string Recorded() const { return testing_support::ReadFile(Record()); }
  std::string Log() const { return testing_support::ReadFile(m_folder + "/LOG/launchlog.txt"); }
  // Runs the launcher with the command line exactly as linkservice writes it.
  int Launch(const std::string& arguments) {
    std::wstring line = L"\"C:\\Program Files\\ad\\linkopener.exe\" " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
      return -2;
    WaitForSingleObject(started.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<int>(code);
  }
  bool StartClient(testing_support::ChildProcess& client) {
    if (!client.start(m_folder + "/agentdesk", {})) return false;
    return testing_support::WaitFor([&] { return Recorded().find("window\n") != std::string::npos; },
                                    std::chrono::seconds(20));
  }

  std::string m_folder;
};

const std::string kLink = "-URL=\"zidevereve://imparam=eyJhY3Rpb24iOiJsb2dpbiJ9\"";
// What the client stand-in records for the link handed to it, its NUL included.
const std::string kLinkArrived = "2232 " + std::to_string(kLink.size() + 1) + " " + kLink + '\0' + "\n";

TEST_F(LauncherTest, HandsTheLinkToTheRunningClientWithItsNul) {
  testing_support::ChildProcess client;
  ASSERT_TRUE(StartClient(client));
  EXPECT_EQ(Launch("-runas " + kLink), 0);
  EXPECT_NE(Recorded().find(kLinkArrived), std::string::npos) << Recorded();
  const std::string log = Log();
  EXPECT_NE(log.find("SendMsg To "), std::string::npos);
  EXPECT_NE(log.find("Ret=1"), std::string::npos);
  EXPECT_EQ(log.find("eyJhY3Rpb24iOiJsb2dpbiJ9"), std::string::npos) << "the start parameters are logged: " << log;
}

TEST_F(LauncherTest, StartsTheClientWithTheLinkWhenNoneRuns) {
  EXPECT_EQ(Launch("-runas " + kLink), 0);
  EXPECT_NE(Recorded().find("started \"C:\\Program Files\\ad\\agentdesk.exe\" " + kLink + "\n"), std::string::npos)
      << Recorded();
  EXPECT_NE(Recorded().find("window\n"), std::string::npos);
}

TEST_F(LauncherTest, FailuresEndWithExitCodeOne) {
  EXPECT_EQ(Launch("-runas"), 1);
  EXPECT_NE(Log().find("Param format error:"), std::string::npos);

  setenv("CLIENTSTUB_NO_WINDOW", "1", 1);
  EXPECT_EQ(Launch(kLink), 1);  // started, but its window never appears
  unsetenv("CLIENTSTUB_NO_WINDOW");
  EXPECT_NE(Recorded().find("started"), std::string::npos);

  std::remove((m_folder + "/agentdesk").c_str());
  EXPECT_EQ(Launch(kLink), 1);
  EXPECT_NE(Log().find("Start self by runas fail:"), std::string::npos);
}

TEST_F(LauncherTest, WithoutALogFolderNothingIsLoggedAndItStillWorks) {
  std::filesystem::remove_all(m_folder + "/LOG");  // with what earlier tests logged
  testing_support::ChildProcess client;
  ASSERT_TRUE(StartClient(client));
  EXPECT_EQ(Launch(kLink), 0);
  EXPECT_NE(Recorded().find(kLinkArrived), std::string::npos) << Recorded();
  struct stat st;
  EXPECT_NE(stat((m_folder + "/LOG").c_str(), &st), 0);
}

}  // namespace
