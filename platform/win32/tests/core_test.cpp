#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core.h"
#include "testing/support.h"
#include "windows.h"

namespace {

struct PathCase {
  const wchar_t* windows;
  const char* native;  // relative to the drive root
};

TEST(Win32Core, PathMappingRoundTrip) {
  const char* root = std::getenv("AGENTDESK_DRIVE_ROOT");
  ASSERT_NE(root, nullptr) << "the test main sets a drive root";
  const std::string r(root);
  const PathCase cases[] = {
      {L"C:\\agentdesk\\config.ini", "/agentdesk/config.ini"},
      {L"c:\\log\\", "/log/"},
      {L"C:\\", "/"},
      {L"C:\\\x4e2d\x6587\\a.txt", "/\xe4\xb8\xad\xe6\x96\x87/a.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::ToNativePath(c.windows), r + c.native) << c.native;
    std::wstring back = win32::ToWindowsPath(r + c.native);
    std::wstring expected = c.windows;
    expected[0] = L'C';
    EXPECT_EQ(back, expected) << c.native;
  }
  EXPECT_EQ(win32::ToNativePath(L"skin\\skin.zip"), "skin/skin.zip");
}

TEST(Win32Core, CloseHandleOfUnknownHandleFails) {
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Reports where the runtime folder of this process is.
TEST_CHILD_MODE(report_runtime_folder) {
  return testing_support::WriteFile(args.at(0), win32::RuntimeFolder()) ? 0 : 1;
}

// Removes its runtime folder, then asks for a named object: 0 when none was made and the folder
// stays gone.
TEST_CHILD_MODE(remove_runtime_folder) {
  const std::string runtime = win32::RuntimeFolder();
  std::filesystem::remove_all(runtime);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"Local\\after_the_end");
  if (event != nullptr) return 2;
  return std::filesystem::exists(runtime) ? 3 : 0;
}

TEST(Win32Core, ARemovedRuntimeFolderIsNotBroughtBack) {
  // A process that outlives its session's folders (its test) makes none of them again. In a
  // process of its own, with a runtime folder of its own: this one's windows and objects stay.
  testing_support::TempRoot scratch(false);
  const std::string runtime = scratch.file("runtime");
  testing_support::ChildProcess child;
  ASSERT_TRUE(child.startChild("remove_runtime_folder", {}, {"AGENTDESK_RUNTIME_DIR=" + runtime}));
  EXPECT_EQ(child.wait(std::chrono::seconds(20)), 0);
  EXPECT_FALSE(std::filesystem::exists(runtime));
}

TEST_CHILD_MODE(report_state_folder) {
  return testing_support::WriteFile(args.at(0), win32::StateFolder()) ? 0 : 1;
}

TEST(Win32Core, StateFolderOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
  testing_support::TempRoot scratch(false);
  const std::string theirs = scratch.file("theirs");
  std::filesystem::create_directories(theirs);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  const std::string runtime = scratch.file("runtime");
  testing_support::ChildProcess child;
  const std::string report = scratch.file("report");
  ASSERT_TRUE(child.startChild("report_state_folder", {report},
                               {"AGENTDESK_STATE_DIR=" + theirs, "AGENTDESK_RUNTIME_DIR=" + runtime}));
  ASSERT_EQ(child.wait(std::chrono::seconds(20)), 0);
  EXPECT_EQ(testing_support::ReadFile(report), runtime + "/state");
}

TEST(Win32Core, RuntimeFolderIsAlwaysPrivateToTheUser) {
  testing_support::TempRoot scratch(false);
  const std::string open = scratch.file("open");
  std::filesystem::create_directories(open);
  chmod(open.c_str(), 0777);
  std::filesystem::create_directory_symlink(open, scratch.file("link"));
  std::filesystem::create_directories(scratch.file("home"));

  struct Case {
    std::string folder;
    std::string expected;
  } cases[] = {
      {open, open},                                       // own folder, made private
      {scratch.file("link"), scratch.file("home/.agentdesk-runtime")},  // a link may lead anywhere
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (getuid() == 0) {
    // Root is no exception: another user's folder could hold links planted for root to follow.
    const std::string theirs = scratch.file("theirs");
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    chmod(theirs.c_str(), 0700);
    all.push_back({theirs, scratch.file("home/.agentdesk-runtime")});
  }
  for (const Case& c : all) {
    testing_support::ChildProcess child;
    const std::string report = scratch.file("report");
    ASSERT_TRUE(child.startChild("report_runtime_folder", {report},
                                 {"AGENTDESK_RUNTIME_DIR=" + c.folder, "HOME=" + scratch.file("home")}));
    ASSERT_EQ(child.wait(std::chrono::seconds(20)), 0) << c.folder;
    EXPECT_EQ(testing_support::ReadFile(report), c.expected) << c.folder;
    struct stat st;
    ASSERT_EQ(stat(c.expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.expected;
  }
}

}  // namespace
