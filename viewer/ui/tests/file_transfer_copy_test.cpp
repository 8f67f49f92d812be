// Downloads and uploads through the core against the responder on a temporary folder.
#include <gtest/gtest.h>

#include <map>

#include "testing/FileTransferSession.h"
#include "viewer/core/FileInfo.h"

namespace fttest {
namespace {

// A tree with nested and empty folders, an empty file and files of several pieces.
void MakeTree(const fs::path& top) {
  Write(top / "a.txt", "alpha");
  // 24676 bytes: three full pieces of 8192 and a last one of 100, so both full and short pieces
  // are covered.
  Write(top / "big.bin", Pattern(3 * 8192 + 100, 1));
  Write(top / "empty.txt", "");
  Write(top / "sub/inner.bin", Pattern(20000, 2));
  Write(top / "sub/deeper/last.txt", "last");
  // No file lies in this folder or in vacant, so neither would appear if folders were created only
  // on the way to a file.
  fs::create_directories(top / "sub/hollow");
  fs::create_directories(top / "vacant");
}

// Only the directory flag and the name matter to these tests, so size and time stay zero.
FileInfo Folder(const wchar_t* name) { return FileInfo(0, 0, FileInfo::kDirectory, name); }

// The parameter tells whether the responder compresses.
class CopyTest : public ::testing::TestWithParam<bool> {};

TEST_P(CopyTest, ADownloadedTreeEqualsTheRemoteOne) {
  Session s;
  s.responder().setCompression(GetParam());
  if (GetParam()) s.pipe().push(s.responder().compressionSupportReply());
  MakeTree(s.remote("top"));
  Write(s.remote("single.txt"), "one file");
  // The compression announcement is read before the download starts asking: one that came in
  // place of an answer would stop the operation waiting for it.
  ASSERT_TRUE(testing_support::WaitFor([&] { return s.capability().getCore() != nullptr; }, 5s));
  if (GetParam()) {
    ASSERT_TRUE(testing_support::WaitFor([&] { return s.capability().isCompressionSupported(); }, 20s));
  }
  if (GetParam()) {
    // The listing is finished here, so that the next finish() returns the download's result and
    // not this one's.
    s.core()->listRemoteFolder(L"/");
    s.finish();
  }

  // A folder and a plain file in one selection. The 8 is the length of "one file"; a size that
  // differs from what arrives would fail the download.
  FileInfo selection[] = {Folder(L"top"), FileInfo(8, 0, 0, L"single.txt")};
  s.core()->download(selection, 2, L"C:\\local", L"/");
  EXPECT_EQ(s.finish().first, FileTransferCore::kDownload);
  EXPECT_EQ(Tree(s.local()), Tree(s.remote()));
  EXPECT_TRUE(s.window.Errors().empty()) << (s.window.Errors().empty() ? "" : std::string(s.window.Errors()[0].begin(), s.window.Errors()[0].end()));
  // Times travel in milliseconds.
  auto ms = [](const fs::path& p) {
    // The file clock's epoch depends on the library, so the time is moved to the system clock and
    // cut to whole milliseconds on both sides before comparing.
    auto system = fs::file_time_type::clock::to_sys(fs::last_write_time(p));
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
  };
  EXPECT_EQ(ms(s.local("top/a.txt")), ms(s.remote("top/a.txt")));
  ASSERT_FALSE(s.window.progress.empty());
  // The last report must have both numbers equal, so the progress ends at its total even with
  // empty files and folders in the tree.
  EXPECT_EQ(s.window.progress.back().first, s.window.progress.back().second);
  EXPECT_EQ(s.window.localRefreshes, 1);
  EXPECT_EQ(s.core()->getState(), FileTransferCore::kIdle);
}

TEST_P(CopyTest, AnUploadedTreeEqualsTheLocalOne) {
  Session s;
  s.responder().setCompression(GetParam());
  MakeTree(s.local("top"));
  FileInfo selection[] = {Folder(L"top")};
  s.core()->upload(selection, 1, L"C:\\local", L"/");
  EXPECT_EQ(s.finish().first, FileTransferCore::kUpload);
  EXPECT_EQ(Tree(s.remote()), Tree(s.local()));
  EXPECT_TRUE(s.window.Errors().empty());
  // An upload changes the customer's side, so it is the remote list that is refreshed, once for
  // the whole tree.
  EXPECT_EQ(s.window.remoteRefreshes, 1);
}

INSTANTIATE_TEST_SUITE_P(Compression, CopyTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Compressed" : "Uncompressed"); });

// One answer to the question about an existing target: 0 overwrites, 1 skips, 2 appends. The
// cancel test below uses 3.
struct ExistsCase {
  const char* name;
  int decision;
  std::string before;  // what the target holds first
  std::string after;   // what it holds at the end
};

TEST(CopyDecisions, ATargetThatExistsIsSkippedAppendedOrOverwritten) {
  const std::string source = Pattern(30000, 3);
  // For append the target holds the first 10000 of 30000 bytes, so only the other 20000 may be
  // added; sending the whole file again would give 40000. For overwrite the old file is longer
  // than the source, so a tail left behind would show.
  const ExistsCase cases[] = {
      {"skip", 1, "old", "old"},
      {"append", 2, source.substr(0, 10000), source},
      {"overwrite", 0, "a much longer old file than the new one? no: " + Pattern(40000, 9), source},
  };
  for (bool download : {true, false}) {
    for (const ExistsCase& c : cases) {
      SCOPED_TRACE(std::string(download ? "download " : "upload ") + c.name);
      // A new session for each case, so that questions, progress and files start from nothing.
      Session s;
      s.window.decision = c.decision;
      fs::path from = download ? s.remote("f.bin") : s.local("f.bin");
      fs::path to = download ? s.local("f.bin") : s.remote("F.BIN");  // the customer's names ignore case
      Write(from, source);
      Write(to, c.before);
      FileInfo selection[] = {FileInfo(source.size(), 0, 0, L"f.bin")};
      if (download) {
        s.core()->download(selection, 1, L"C:\\local", L"/");
      } else {
        s.core()->upload(selection, 1, L"C:\\local", L"/");
      }
      s.finish();
      EXPECT_EQ(s.window.questions.size(), 1u);
      // On upload this reads F.BIN, so the existing file itself must have been changed, not a
      // second one named f.bin put beside it.
      EXPECT_EQ(testing_support::ReadFile(to.string()), c.after);
      EXPECT_TRUE(s.window.Errors().empty());
      // A skipped file may report no progress. A resumed one must end at the full 30000, with the
      // 10000 bytes already there counted in.
      if (download && !s.window.progress.empty()) {
        EXPECT_EQ(s.window.progress.back().first, source.size());
      }
    }
  }
}

TEST(CopyDecisions, SkippingAWholeFolderOfFilesGoesOnToTheEnd) {
  // Thousands of entries done at once in a row, as "Skip All" makes them.
  for (bool download : {true, false}) {
    Session s;
    s.window.decision = 1;
    const int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "many/f" + std::to_string(i);
      Write(s.remote(name), "x");
      Write(s.local(name), "x");
    }
    // This file exists only at the source, so it raises no question and the count stays at 300.
    // Its arrival shows that the run went on past the skipped files.
    Write(download ? s.remote("many/zz-new.txt") : s.local("many/zz-new.txt"), "new");
    FileInfo selection[] = {Folder(L"many")};
    if (download) {
      s.core()->download(selection, 1, L"C:\\local", L"/");
    } else {
      s.core()->upload(selection, 1, L"C:\\local", L"/");
    }
    s.finish();
    EXPECT_EQ(s.window.questions.size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(testing_support::ReadFile((download ? s.local("many/zz-new.txt") : s.remote("many/zz-new.txt")).string()), "new");
  }
}

TEST(CopyDecisions, CancelSendsNothingForTheFileAndEndsTheOperation) {
  Session s;
  s.window.decision = 3;
  Write(s.remote("f.txt"), "new");
  Write(s.local("f.txt"), "old");
  // g.txt has no local copy and would need no question, so its absence shows that cancel ends the
  // whole operation and not just the first file.
  Write(s.remote("g.txt"), "next");
  FileInfo selection[] = {FileInfo(3, 0, 0, L"f.txt"), FileInfo(4, 0, 0, L"g.txt")};
  s.core()->download(selection, 2, L"C:\\local", L"/");
  s.finish();
  EXPECT_EQ(testing_support::ReadFile(s.local("f.txt").string()), "old");
  EXPECT_FALSE(fs::exists(s.local("g.txt")));
  // No request with this code may reach the responder: the question is settled before the file is
  // asked for.
  for (const auto& seen : s.responder().seen()) EXPECT_NE(seen.code, 0xFC00010Cu);
}

TEST(CopyFailures, ADownloadCutMidFileLeavesTheOldCopy) {
  const std::string source = Pattern(10 * 8192, 4);
  Session s;
  Write(s.remote("f.bin"), source);
  Write(s.local("f.bin"), "the old copy");
  s.window.decision = 0;
  // The start request and two pieces are answered, then the line goes quiet and the viewer closes.
  s.pipe().setAnswerLimit(3);
  FileInfo selection[] = {FileInfo(source.size(), 0, 0, L"f.bin")};
  s.core()->download(selection, 1, L"C:\\local", L"/");
  // Waits for progress instead of finish(), because the operation cannot end while answers are
  // missing. With ten pieces in the file, two leave it well short of complete.
  ASSERT_TRUE(testing_support::WaitFor([&] { return s.window.progress.size() >= 2; }, 10s));
  s.closeViewer();
  EXPECT_EQ(testing_support::ReadFile(s.local("f.bin").string()), "the old copy");
  EXPECT_FALSE(fs::exists(s.local("f.bin.part")));
}

// The download writes beside the target under a name nobody uses: files that already carry the
// aside names are someone else's and stay as they are, whether the download ends or fails.
TEST(CopyFailures, FilesWithTheAsideNamesAreLeftAlone) {
  struct Case {
    std::vector<std::string> taken;
    bool refused;
  };
  // The rows cover one name taken, two names taken, and one taken with a download that fails.
  const Case cases[] = {{{"f.bin.part"}, false}, {{"f.bin.part", "f.bin.1.part"}, false}, {{"f.bin.part"}, true}};
  for (const Case& c : cases) {
    // The trace number is the count of taken names, plus 10 when the download is refused: 1, 2 and
    // 11.
    SCOPED_TRACE(c.taken.size() + (c.refused ? 10 : 0));
    const std::string source = Pattern(5 * 8192, 6);
    Session s;
    Write(s.remote("f.bin"), source);
    // The text includes the file's own name, so two of these files swapped would be noticed too.
    for (const std::string& name : c.taken) Write(s.local(name), "someone else's " + name);
    // The third answer is the second piece, so the aside file is already in use when the failure
    // comes.
    if (c.refused) s.pipe().setFailureAt(3, "disk gone");
    FileInfo selection[] = {FileInfo(source.size(), 0, 0, L"f.bin")};
    s.core()->download(selection, 1, L"C:\\local", L"/");
    s.finish();
    // There was no f.bin before, so a refused download must leave none.
    EXPECT_EQ(fs::exists(s.local("f.bin")), !c.refused);
    if (!c.refused) {
      EXPECT_EQ(testing_support::ReadFile(s.local("f.bin").string()), source);
    }
    for (const std::string& name : c.taken) {
      EXPECT_EQ(testing_support::ReadFile(s.local(name).string()), "someone else's " + name);
    }
    // The aside name that was still free: f.bin.1.part with one name taken, f.bin.2.part with two.
    // It must be gone after success and failure alike.
    EXPECT_FALSE(fs::exists(s.local("f.bin." + std::to_string(c.taken.size()) + ".part")));
  }
}

TEST(CopyFailures, ARefusedPieceLeavesTheOldCopyAndTheNextFileGoesOn) {
  Session s;
  Write(s.remote("f.bin"), Pattern(5 * 8192, 5));
  // This file has no local copy, so the overwrite decision concerns f.bin alone.
  Write(s.remote("g.txt"), "next");
  Write(s.local("f.bin"), "the old copy");
  s.window.decision = 0;
  // Start, first piece, then the second piece is refused.
  s.pipe().setFailureAt(3, "disk gone");
  FileInfo selection[] = {FileInfo(5 * 8192, 0, 0, L"f.bin"), FileInfo(4, 0, 0, L"g.txt")};
  s.core()->download(selection, 2, L"C:\\local", L"/");
  s.finish();
  EXPECT_EQ(testing_support::ReadFile(s.local("f.bin").string()), "the old copy");
  EXPECT_FALSE(fs::exists(s.local("f.bin.part")));
  EXPECT_EQ(testing_support::ReadFile(s.local("g.txt").string()), "next");
  // Exactly one error, carrying the responder's own reason: g.txt adds none, and the refused file
  // is not reported twice.
  ASSERT_EQ(s.window.Errors().size(), 1u);
  EXPECT_NE(s.window.Errors()[0].find(L"disk gone"), std::wstring::npos);
}

}  // namespace
}  // namespace fttest
