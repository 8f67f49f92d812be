/*
 * Exercises paths, file queries and changes, folder listings, open modes, reading and seeking on
 * real files, and the path of the running program. The code under test sees a test folder as drive
 * C:, while the helpers reach the same files by native path under AGENTDESK_DRIVE_ROOT, so one
 * side prepares or verifies what the other does. Steps inside a test build on each other: later
 * checks count, rename or remove what earlier ones made. Failure shows up as a false return in
 * some classes and as a typed exception in others.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/support.h"
#include "viewer/core/EOFException.h"
#include "viewer/core/File.h"
#include "viewer/core/FolderListing.h"
#include "viewer/core/SystemException.h"
#include "viewer/core/WinFile.h"
#include "viewer/core/WinFileChannel.h"
#include "viewer/core/module_path.h"

namespace {

// AGENTDESK_DRIVE_ROOT must be set before the tests run, because getenv otherwise returns null and
// a std::string can't be built from that.
std::string native(const std::string& relative) { return std::string(getenv("AGENTDESK_DRIVE_ROOT")) + "/" + relative; }

// Narrows character by character, which is exact only for ASCII messages such as the ones compared
// here.
std::string messageOf(const Exception& e) {
  std::wstring w(e.getMessage());
  return std::string(w.begin(), w.end());
}

// The size check comes first because the unsigned subtraction would wrap around for a tail longer
// than the text.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The parent and child are joined with exactly one backslash, whether or not the parent already
// ends in one.
TEST(File, PathsAndNames) {
  struct Case {
    const wchar_t* parent;
    const wchar_t* child;
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\", L"a.txt", L"C:\\a.txt", L"a.txt"},
      {L"C:\\dir", L"a.txt", L"C:\\dir\\a.txt", L"a.txt"},
      {L"C:\\dir\\", L"sub", L"C:\\dir\\sub", L"sub"},
  };
  for (const Case& c : cases) {
    File f(c.parent, c.child);
    EXPECT_STREQ(c.path, f.getPath());
    StringStorage name;
    f.getName(&name);
    EXPECT_STREQ(c.name, name.getString());
  }
  // A path without any separator is its own name.
  StringStorage name;
  File(L"a.txt").getName(&name);
  EXPECT_STREQ(L"a.txt", name.getString());
}

TEST(File, QueriesListingAndChanges) {
  File folder(L"C:\\files");
  ASSERT_TRUE(folder.mkdir());
  EXPECT_TRUE(folder.isDirectory());
  EXPECT_FALSE(folder.isFile());
  // Starts at a value the listing can't produce here, so a zero afterwards proves that list()
  // wrote it.
  uint32_t count = 99;
  // With a null array, list() only reports how many entries there are.
  EXPECT_TRUE(folder.list(nullptr, &count));
  EXPECT_EQ(0u, count) << "an empty folder lists fine";
  EXPECT_FALSE(File(L"C:\\missing").list(nullptr, &count));

  File a(L"C:\\files", L"a.bin");
  ASSERT_TRUE(a.createNewFile());
  EXPECT_FALSE(a.createNewFile()) << "fails when it exists";
  // Fills the file from the native side, so the length of 5 below is read from disk and not
  // remembered by the object.
  ASSERT_TRUE(testing_support::WriteFile(native("files/a.bin"), "12345"));
  EXPECT_TRUE(a.isFile());
  EXPECT_EQ(5, a.length());
  EXPECT_TRUE(a.setLastModified(1500000000000LL));
  EXPECT_EQ(1500000000000LL, a.lastModified());
  ASSERT_TRUE(File(L"C:\\files\\sub").mkdir());
  ASSERT_TRUE(File(L"C:\\files\\b.txt").createNewFile());

  EXPECT_TRUE(folder.list(nullptr, &count));
  EXPECT_EQ(3u, count);
  StringStorage two[2];
  count = 2;  // a folder that grew since it was counted fills no more than the array holds
  EXPECT_TRUE(folder.list(two, &count));
  EXPECT_EQ(2u, count);

  FolderListing listing(L"C:\\files");
  ASSERT_TRUE(listing.list());
  ASSERT_EQ(3u, listing.getCount());
  // The entries are matched by name because the test assumes no listing order.
  for (uint32_t i = 0; i < listing.getCount(); ++i) {
    const FileInfo& e = listing.getEntries()[i];
    std::wstring n(e.getFileName());
    if (n == L"a.bin") {
      EXPECT_EQ(5u, e.getSize());
      EXPECT_EQ(1500000000000ULL, e.lastModified());
      EXPECT_FALSE(e.isDirectory());
    } else if (n == L"sub") {
      // A folder carries the directory flag and nothing else, and its size and time are reported
      // as zero.
      EXPECT_EQ(FileInfo::kDirectory, e.getFlags());
      EXPECT_EQ(0u, e.getSize());
      EXPECT_EQ(0u, e.lastModified());
    } else {
      EXPECT_EQ(L"b.txt", n);
    }
  }
  FolderListing missing(L"C:\\nothing");
  EXPECT_FALSE(missing.list());

  // An empty path lists the drives instead of a folder, and their names come without a trailing
  // backslash.
  FolderListing roots(L"");
  ASSERT_TRUE(roots.list());
  ASSERT_GE(roots.getCount(), 1u);
  EXPECT_STREQ(L"C:", roots.getEntries()[0].getFileName());
  EXPECT_TRUE(roots.getEntries()[0].isDirectory());

  EXPECT_FALSE(File(L"C:\\files\\b.txt").renameTo(L"C:\\files\\a.bin")) << "the target exists";
  EXPECT_TRUE(File(L"C:\\files\\b.txt").renameTo(L"C:\\files\\c.txt"));
  EXPECT_TRUE(File(L"C:\\files\\c.txt").exists());
  EXPECT_FALSE(folder.remove()) << "not empty";
  EXPECT_TRUE(File(L"C:\\files\\c.txt").remove());
  EXPECT_TRUE(File(L"C:\\files\\sub").remove());
  // The folder is already gone, so removing it again fails, and the queries below answer 0 for a
  // missing path instead of throwing.
  EXPECT_FALSE(File(L"C:\\files\\sub").remove());
  EXPECT_EQ(0, File(L"C:\\files\\sub").length());
  EXPECT_EQ(0, File(L"C:\\files\\sub").lastModified());
}

// Writing one Z over "abc" tells the modes apart: appending gives "abcZ", opening in place gives
// "Zbc", and creating or truncating gives "Z".
TEST(WinFile, CreationModes) {
  ASSERT_TRUE(testing_support::WriteFile(native("modes.txt"), "abc"));
  struct Case {
    int creation;
    const wchar_t* path;
    bool opens;
    // Null where the open is expected to fail, since nothing is compared then.
    const char* contentAfterWritingZ;
  } cases[] = {
      {WinFile::kAppend, L"C:\\modes.txt", true, "abcZ"},
      {WinFile::kCreate, L"C:\\modes.txt", true, "Z"},
      {WinFile::kCreateNew, L"C:\\modes.txt", false, nullptr},
      {WinFile::kOpenExisting, L"C:\\modes.txt", true, "Zbc"},
      {WinFile::kOpenAlways, L"C:\\modes.txt", true, "Zbc"},
      {WinFile::kTruncate, L"C:\\modes.txt", true, "Z"},
      {WinFile::kOpenExisting, L"C:\\none.txt", false, nullptr},
      {WinFile::kTruncate, L"C:\\none.txt", false, nullptr},
      {WinFile::kCreateNew, L"C:\\new.txt", true, "Z"},
  };
  for (const Case& c : cases) {
    // Restored before each case, because the previous one may have changed the content.
    ASSERT_TRUE(testing_support::WriteFile(native("modes.txt"), "abc"));
    try {
      // The constructor opens the file and reports failure by throwing, so the next line is
      // reached only after a successful open.
      WinFile file(c.path, c.creation, WinFile::kReadWrite);
      ASSERT_TRUE(c.opens) << c.creation;
      file.write("Z", 1);
      // Closed before the content is read back through the native path.
      file.close();
      std::wstring w(c.path);
      // Skips the three characters of "C:\" to get the name relative to the drive root.
      EXPECT_EQ(c.contentAfterWritingZ, testing_support::ReadFile(native(std::string(w.begin() + 3, w.end()))));
    } catch (const SystemException& e) {
      EXPECT_FALSE(c.opens) << c.creation << ": " << messageOf(e);
    }
  }
  // The loop has left modes.txt in place, so kCreateNew must fail with 80, the Windows code for a
  // file that exists.
  try {
    WinFile file(L"C:\\modes.txt", WinFile::kCreateNew, WinFile::kWrite);
    FAIL();
  } catch (const SystemException& e) {
    EXPECT_TRUE(endsWith(messageOf(e), "(error code 80)")) << messageOf(e);
    EXPECT_EQ(80, e.getErrorCode());
  }
}

TEST(WinFile, ReadSeekAndEnd) {
  ASSERT_TRUE(testing_support::WriteFile(native("seek.bin"), "0123456789"));
  WinFile file(L"C:\\seek.bin", WinFile::kOpenExisting, WinFile::kRead);
  char buffer[16];
  EXPECT_EQ(4u, file.read(buffer, 4));
  // The position is absolute, whatever was read before.
  file.seek(2);
  EXPECT_EQ(3u, file.read(buffer, 3));
  EXPECT_EQ("234", std::string(buffer, 3));
  // Seeking to exactly the length, 10, is allowed; it is the read from there that throws, rather
  // than returning 0.
  file.seek(10);
  try {
    file.read(buffer, 1);
    FAIL();
  } catch (const EOFException& e) {
    EXPECT_EQ("End of file reached", messageOf(e));
  }
  try {
    file.seek(11);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ("Specified file pointer position is more than file length", messageOf(e));
  }

  WinFileChannel channel(L"C:\\seek.bin", WinFile::kRead);
  EXPECT_THROW(channel.seek(11), IOException);
  channel.seek(9);
  // Only one byte is left after offset 9, so a request for 8 returns 1, and the end is reported by
  // the following read.
  EXPECT_EQ(1u, channel.read(buffer, 8));
  EXPECT_EQ('9', buffer[0]);
  EXPECT_THROW(channel.read(buffer, 1), EOFException);
  EXPECT_THROW(WinFileChannel(L"C:\\none.bin", WinFile::kRead), SystemException);
}

TEST(ModulePath, IsTheRunningProgram) {
  StringStorage path, folder;
  ASSERT_TRUE(getCurrentModulePath(&path));
  ASSERT_TRUE(getCurrentModuleFolderPath(&folder));
  std::wstring p(path.getString());
  // The test program's file name must contain this text, so renaming the binary breaks the test.
  EXPECT_NE(std::wstring::npos, p.find(L"viewer_core_tests"));
  EXPECT_EQ(p.substr(0, p.rfind(L'\\')), std::wstring(folder.getString()));
}

}  // namespace
