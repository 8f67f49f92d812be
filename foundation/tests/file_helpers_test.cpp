#include "foundation/file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "testing/app_folder.h"

namespace {

using foundation_test::NativeRoot;
using testing_support::ReadFile;

TEST(FileHelpers, CreateDirectoriesCreatesOnlyBackslashEndedFolders) {
  struct Case {
    const wchar_t* path;
    bool result;
    const wchar_t* exists;      // a folder that must exist afterwards, or null
    const wchar_t* notExists;   // one that must not
  };
  const Case cases[] = {
      {L"C:\\t1\\a\\b\\", true, L"C:\\t1\\a\\b", nullptr},
      {L"C:\\t2\\x\\y\\file.txt", true, L"C:\\t2\\x\\y", L"C:\\t2\\x\\y\\file.txt"},
      {L"C:\\t3", true, nullptr, L"C:\\t3"},
      {L"relative\\folder\\", false, nullptr, nullptr},
      {L"C:\\", true, L"C:\\", nullptr},
      {L"C:\\t1\\a\\", true, L"C:\\t1\\a", nullptr},  // exists already
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDirectories(c.path), c.result) << c.path;
    if (c.exists) {
      EXPECT_TRUE(IsDirectory(c.exists)) << c.path;
    }
    if (c.notExists) {
      // FileExists is true for folders too, so this rules out both a file and a folder of that
      // name.
      EXPECT_FALSE(FileExists(c.notExists)) << c.path;
    }
  }
  // A file in the way makes the creation fail.
  ASSERT_TRUE(WriteStringToFile(L"C:\\t4", "x", false));
  EXPECT_FALSE(CreateDirectories(L"C:\\t4\\sub\\"));
}

TEST(FileHelpers, ExistenceAndFolders) {
  ASSERT_TRUE(CreateDirectories(L"C:\\e\\dir\\"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\e\\file.txt", "", false));
  EXPECT_TRUE(FileExists(L"C:\\e\\file.txt"));
  EXPECT_TRUE(FileExists(L"C:\\e\\dir"));
  EXPECT_FALSE(FileExists(L"C:\\e\\none"));
  EXPECT_FALSE(FileExists(L""));
  EXPECT_TRUE(IsDirectory(L"C:\\e\\dir"));
  // A folder is recognised with or without its closing backslash.
  EXPECT_TRUE(IsDirectory(L"C:\\e\\dir\\"));
  EXPECT_FALSE(IsDirectory(L"C:\\e\\file.txt"));
  EXPECT_FALSE(IsDirectory(L"C:\\e\\none\\"));
}

TEST(FileHelpers, ReadAndWriteFiles) {
  const std::wstring path = L"C:\\rw.bin";
  // The explicit length 4 keeps the zero byte; built from the literal alone, the string would stop
  // after "ab".
  ASSERT_TRUE(WriteStringToFile(path, std::string("ab\0c", 4)));
  ASSERT_TRUE(WriteStringToFile(path, "de", 2, true));
  std::string bytes;
  ASSERT_TRUE(ReadFileToString(path, bytes));
  EXPECT_EQ(bytes, std::string("ab\0cde", 6));
  ASSERT_TRUE(WriteStringToFile(path, "", 0, false));  // truncates to an empty file
  // bytes still holds the six bytes of the first read, so an empty result shows that reading
  // replaces the old content instead of adding to it.
  ASSERT_TRUE(ReadFileToString(path, bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(ReadFileToString(L"C:\\missing.bin", bytes));
  // Writing does not make missing parent folders; it fails.
  EXPECT_FALSE(WriteStringToFile(L"C:\\no\\such\\folder\\x", "x", 1, false));

  const std::wstring text = L"C:\\text.txt";
  ASSERT_TRUE(WriteWTextFile(text, L"中", 1, false));
  // The length 2 counts wchar_t elements, with U+1F600 as one of them, although the file receives
  // it as two UTF-16 units.
  ASSERT_TRUE(WriteWTextFile(text, L"a\U0001F600", 2, true));
  // The ten bytes are the mark FF FE, 2D 4E for U+4E2D, 61 00 for "a" and 3D D8 00 DE for the
  // surrogate pair. Appending adds no second mark. The literal is split before "a" because \x4e
  // would otherwise take that letter as another hex digit.
  EXPECT_EQ(ReadFile(NativeRoot() + "/text.txt"), std::string("\xff\xfe\x2d\x4e" "a\0\x3d\xd8\x00\xde", 10));
  ASSERT_TRUE(WriteWTextFile(text, L"b", 1, false));  // rewritten: a new mark
  EXPECT_EQ(ReadFile(NativeRoot() + "/text.txt"), std::string("\xff\xfe" "b\0", 4));
}

TEST(FileHelpers, ListFolders) {
  ASSERT_TRUE(CreateDirectories(L"C:\\list\\sub\\deep\\"));
  ASSERT_TRUE(CreateDirectories(L"C:\\list\\.hidden\\"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\list\\a.txt", "12345"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\list\\.dot", "x"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\list\\sub\\b.txt", "1"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\list\\sub\\deep\\c.txt", "12"));
  ASSERT_TRUE(WriteStringToFile(L"C:\\list\\.hidden\\d.txt", "1"));

  // Sorts the paths so that the checks do not depend on the order in which a folder is listed.
  auto names = [](const std::vector<ZTFileRecord>& records) {
    std::vector<std::wstring> out;
    for (const ZTFileRecord& r : records) out.push_back(r.path);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<ZTFileRecord> flat, deep;
  // The flat listing gives files only and skips dot names, so a.txt alone remains of the four
  // things in the folder.
  ASSERT_TRUE(ListFolder(L"C:\\list\\", false, flat));
  EXPECT_EQ(names(flat), (std::vector<std::wstring>{L"C:\\list\\a.txt"}));
  EXPECT_EQ(flat[0].name, L"a.txt");
  EXPECT_EQ(flat[0].size, 5u);
  // The recursive listing goes down into sub and sub\deep but not into .hidden, so d.txt is left
  // out.
  ASSERT_TRUE(ListFolder(L"C:\\list\\", true, deep));
  EXPECT_EQ(names(deep), (std::vector<std::wstring>{L"C:\\list\\a.txt", L"C:\\list\\sub\\b.txt",
                                                    L"C:\\list\\sub\\deep\\c.txt"}));
  EXPECT_FALSE(ListFolder(L"C:\\nosuch\\", false, flat));

  std::vector<ZTFolderEntry> entries;
  // Unlike ListFolder, this listing includes folders and dot names, but it stays on one level.
  ASSERT_TRUE(ListFolderEntries(L"C:\\list", entries));
  std::sort(entries.begin(), entries.end(),
            [](const ZTFolderEntry& a, const ZTFolderEntry& b) { return a.name < b.name; });
  // An ASSERT, because the indexes below need four entries. The dot sorts before letters, which
  // puts .dot and .hidden first.
  ASSERT_EQ(entries.size(), 4u);  // ".dot", ".hidden", "a.txt", "sub"
  EXPECT_EQ(entries[0].name, L".dot");
  EXPECT_EQ(entries[1].size, ZTFolderEntry::kFolderSize);
  EXPECT_EQ(entries[2].path, L"C:\\list\\a.txt");
  EXPECT_EQ(entries[2].size, 5u);
  EXPECT_EQ(entries[3].size, ZTFolderEntry::kFolderSize);
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  // The listing leaves the process's current directory in the listed folder. Comparing the start
  // of the path accepts a closing backslash as well.
  EXPECT_EQ(std::wstring(current).find(L"C:\\list"), 0u);

  // Emptied first, so that the last check can show that failed calls add no entries.
  entries.clear();
  EXPECT_FALSE(ListFolderEntries(L"", entries));
  EXPECT_FALSE(ListFolderEntries(L"C:\\nosuch", entries));
  EXPECT_TRUE(entries.empty());
}

TEST(FileHelpers, DrivesVersionAndProgramFolder) {
  std::vector<std::wstring> roots;
  ListDrives(roots);
  EXPECT_NE(std::find(roots.begin(), roots.end(), L"C:\\"), roots.end());
  uint64_t free = 0;
  EXPECT_TRUE(GetFreeDiskBytes(L"C:", free));
  EXPECT_GT(free, 0u);

  EXPECT_TRUE(std::regex_match(GetAppVersion(), std::wregex(L"\\d+\\.\\d+\\.\\d+\\.\\d+")));
  EXPECT_FALSE(GetAppCopyright().empty());

  // A test process runs with a private program folder of its own drive root (see the test main).
  EXPECT_EQ(GetModuleFolder(), L"C:\\app\\");
  // An empty name takes the private folder away, and GetModuleFolder then gives the folder in
  // which the running program lies.
  UsePrivateModuleFolderForTest(L"");
  const std::wstring folder = GetModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_EQ(GetModulePath().find(folder), 0u);
  // This setting lies over the one beneath: it wins while it is set, gains the missing closing
  // backslash, and an empty string uncovers the earlier folder again.
  SetModuleFolderForTest(L"C:\\elsewhere");
  EXPECT_EQ(GetModuleFolder(), L"C:\\elsewhere\\");
  SetModuleFolderForTest(L"");
  EXPECT_EQ(GetModuleFolder(), folder);

  // Naming a private folder also creates it; no other step here makes C:\private.
  UsePrivateModuleFolderForTest(L"C:\\private");
  EXPECT_TRUE(IsDirectory(L"C:\\private"));
  EXPECT_EQ(GetModuleFolder(), L"C:\\private\\");
  SetModuleFolderForTest(L"C:\\elsewhere");
  EXPECT_EQ(GetModuleFolder(), L"C:\\elsewhere\\");
  // Clearing the upper setting now leads back to the private folder, not to the running program's
  // own.
  SetModuleFolderForTest(L"");
  EXPECT_EQ(GetModuleFolder(), L"C:\\private\\");
  UsePrivateModuleFolderForTest(L"C:\\app\\");
}

}  // namespace
