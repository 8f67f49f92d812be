// Listing, folder, rename and delete operations, the tree and its path rules.
#include <gtest/gtest.h>

#include "testing/FileTransferSession.h"
#include "viewer/ui/FileTreeNode.h"

namespace fttest {
namespace {

// Runs file operations through a session and checks what they leave behind: the files on disk, the
// window's recorded errors and refreshes, and the requests the customer's side received. A test
// starts an operation on the core and calls finish before it looks at the outcome; finish returns
// the operation together with its result. Requests are reduced to code and path, so that a test
// can compare their order as well as their number. The tree test needs no session and works on
// nodes alone.
std::vector<std::pair<uint32_t, std::string>> Requests(Session& s) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const auto& seen : s.responder().seen()) out.emplace_back(seen.code, seen.path);
  return out;
}

TEST(RemoteOperations, ListingsReplaceTheRemoteFilesOnlyWhenTheyArrive) {
  Session s;
  Write(s.remote("b.txt"), "bb");
  fs::create_directories(s.remote("a"));
  s.core()->listRemoteFolder(L"/");
  // The pair is the operation, 1 for a remote listing, and its result: 1 when the list arrived, 0
  // for the missing folder below.
  EXPECT_EQ(s.finish(), std::make_pair(1, 1));
  std::vector<FileInfo> files = s.core()->getRemoteFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_STREQ(files[0].getFileName(), L"a");
  EXPECT_TRUE(files[0].isDirectory());
  EXPECT_EQ(files[1].getSize(), 2u);
  EXPECT_EQ(s.window.shownRemoteLists, 1);

  s.core()->listRemoteFolder(L"/missing");
  EXPECT_EQ(s.finish(), std::make_pair(1, 0));
  EXPECT_EQ(s.core()->getRemoteFiles().size(), 2u);
  EXPECT_EQ(s.window.Errors().back(), L"Error: failed to get file list in remote folder '/missing'");
}

TEST(RemoteOperations, RenameAndNewFolder) {
  Session s;
  Write(s.remote("x/a.txt"), "a");
  FileInfo oldInfo(1, 0, 0, L"a.txt"), newInfo(1, 0, 0, L"b.txt"), folder(0, 0, 1, L"made");
  s.core()->renameRemoteFile(&oldInfo, &newInfo, L"/x");
  s.finish();
  // The trailing slash must not be doubled: /x/ and made give /x/made, just as /x and a.txt give
  // /x/a.txt.
  s.core()->createRemoteFolder(&folder, L"/x/");
  s.finish();
  EXPECT_TRUE(fs::exists(s.remote("x/b.txt")));
  EXPECT_TRUE(fs::is_directory(s.remote("x/made")));
  auto requests = Requests(s);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].second, "/x/a.txt");
  EXPECT_EQ(requests[1].second, "/x/made");
  EXPECT_EQ(s.window.remoteRefreshes, 2);

  // Names a dialog should never let through are refused here as well.
  FileInfo up(0, 0, 1, L".."), drive(0, 0, 1, L"C:");
  s.core()->createRemoteFolder(&up, L"/x");
  s.finish();
  s.core()->renameRemoteFile(&newInfo, &drive, L"/x");
  s.finish();
  // Still the two requests from before: both names are turned down before anything is sent, and
  // each leaves one error.
  EXPECT_EQ(Requests(s).size(), 2u);
  EXPECT_EQ(s.window.Errors().size(), 2u);
}

TEST(RemoteOperations, DeleteRemovesEachFolderAfterItsContent) {
  Session s;
  Write(s.remote("d/one.txt"), "1");
  Write(s.remote("d/two.txt"), "2");
  fs::create_directories(s.remote("empty"));
  FileInfo selection[] = {FileInfo(0, 0, 1, L"d"), FileInfo(0, 0, 1, L"empty")};
  s.core()->deleteRemoteFiles(selection, 2, L"/");
  s.finish();
  EXPECT_TRUE(fs::is_empty(s.remote()));
  // Code 0xFC000102 lists a folder and 0xFC000113 removes an entry. /d is listed, emptied and
  // removed before /empty has its turn, and /empty is listed too although nothing is in it.
  std::vector<std::pair<uint32_t, std::string>> expected = {
      {0xFC000102, "/d"},     {0xFC000113, "/d/one.txt"}, {0xFC000113, "/d/two.txt"},
      {0xFC000113, "/d"},     {0xFC000102, "/empty"},     {0xFC000113, "/empty"},
  };
  EXPECT_EQ(Requests(s), expected);
}

TEST(LocalOperations, DeleteRemovesLinksWithoutFollowingThem) {
  Session s;
  Write(s.local("gone/a.txt"), "a");
  Write(s.rootPath() / "outside/keep.txt", "keep");
  // A delete that walked through this link would reach keep.txt, which lies outside the selection.
  fs::create_directory_symlink(s.rootPath() / "outside", s.local("gone/link"));
  FileInfo selection[] = {FileInfo(0, 0, 1, L"gone")};
  s.core()->deleteLocalFiles(selection, 1, L"C:\\local");
  EXPECT_EQ(s.finish().first, FileTransferCore::kLocalDelete);
  EXPECT_FALSE(fs::exists(s.local("gone")));
  EXPECT_EQ(testing_support::ReadFile((s.rootPath() / "outside/keep.txt").string()), "keep");
  EXPECT_TRUE(s.window.Errors().empty());

  // The count passed is 0. An empty selection must still report its end, or a caller waiting for
  // it would not go on.
  FileInfo none[1];
  s.core()->deleteLocalFiles(none, 0, L"C:\\local");
  EXPECT_EQ(s.finish().first, FileTransferCore::kLocalDelete);
}

TEST(FileTree, PathsUnderAFolder) {
  FileInfo top[] = {FileInfo(0, 0, 1, L"b"), FileInfo(0, 0, 0, L"c")};
  // The node stands for the first entry, b, and c becomes its next sibling; a is then hung below
  // b, which gives /b/a.
  FileTreeNode root(top, 2);
  FileInfo inner[] = {FileInfo(0, 0, 0, L"a")};
  root.setChild(inner, 1);
  FileTreeNode* a = root.getChild();
  EXPECT_EQ(root.getNext()->getParent(), nullptr);
  EXPECT_EQ(a->getParent(), &root);
  EXPECT_EQ(a->getRoot(), &root);
  struct Case {
    const wchar_t* folder;
    bool remote;
    const wchar_t* path;
  } cases[] = {
      {L"/", true, L"/b/a"},         {L"/x", true, L"/x/b/a"},          {L"/x/", true, L"/x/b/a"},
      {L"", true, L"/b/a"},          {L"C:\\t", false, L"C:\\t\\b\\a"}, {L"C:\\t\\", false, L"C:\\t\\b\\a"},
  };
  for (const Case& c : cases) {
    StringStorage path;
    if (c.remote) {
      getRemotePath(c.folder, a, &path);
    } else {
      getLocalPath(c.folder, a, &path);
    }
    EXPECT_STREQ(path.getString(), c.path) << c.folder;
  }
  // Names made only of dots and spaces are refused, as are separators, colons and line breaks; ..a
  // passes because a letter follows the dots.
  for (const wchar_t* bad : {L"", L".", L"..", L"...", L". .", L"..  ", L" ", L"a/b", L"a\\b", L"C:", L"/abs", L"x\ny"}) {
    EXPECT_FALSE(isPlainFileName(bad)) << bad;
  }
  for (const wchar_t* good : {L"a", L"..a", L". a", L"a b.txt", L"x>y|z"}) EXPECT_TRUE(isPlainFileName(good)) << good;
}

}  // namespace
}  // namespace fttest
