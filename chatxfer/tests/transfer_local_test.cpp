// The transfer engine and container in one process, without a chat stream: names, free names,
// the disk check, the offer limits and the consent to an offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chatxfer/CZTTransfer.h"
#include "chatxfer/CZTTransferContainer.h"
#include "chatxfer/tests/transfer_fixtures.h"
#include "chatxfer/transfer_names.h"
#include "foundation/CZTConfigIni.h"
#include "foundation/file_helpers.h"
#include "testing/chatpeer/ChatTransferPeer.h"

namespace transfer_test {
namespace {

// The same string is judged in three roles because the rules differ by place: a file offer takes
// one plain part, a folder offer takes one part with a closing backslash, and a relative name may
// have several parts or be empty.
struct NameCase {
  const wchar_t* name;
  bool safeFile;      // as the name of a file offer
  bool safeFolder;    // as the name of a folder offer
  bool safeRelative;  // as a piece below a received folder
};

// The rows include ways out of the folder that a search for a plain ".." part would miss, such as
// ".. " with a trailing blank or "C:victim.txt" with a drive but no backslash. An empty name
// passes only as a relative one, where it stands for the received folder itself.
TEST(TransferNames, OnlyNamesThatStayInsideTheFolderPass) {
  const NameCase cases[] = {
      {L"report.doc", true, false, true},
      {L"Reports\\", false, true, true},
      {L"sub\\deeper\\file.txt", false, false, true},
      {L"sub\\deeper\\", false, false, true},
      {L"", false, false, true},
      {L"..", false, false, false},
      {L"..\\", false, false, false},
      {L"..\\victim.txt", false, false, false},
      {L"sub\\..\\..\\victim.txt", false, false, false},
      {L".. ", false, false, false},
      {L". .\\x", false, false, false},
      {L"\\victim.txt", false, false, false},
      {L"C:\\victim.txt", false, false, false},
      {L"C:victim.txt", false, false, false},
      {L"a/b.txt", false, false, false},
      {L"sub\\\\x", false, false, false},
      {L"file.txt:stream", false, false, false},
      {L"bad\x01name", false, false, false},
      {L"what?.txt", false, false, false},
      {L".hidden", true, false, true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(IsSafeTransferName(c.name, true), c.safeFile);
    EXPECT_EQ(IsSafeTransferName(c.name, false), c.safeFolder);
    EXPECT_EQ(IsSafeRelativeName(c.name), c.safeRelative);
  }
}

// The number goes before the extension, or before the closing backslash of a folder. With
// report.doc and report (1).doc both taken, the first free name is report (2).doc. For
// report.doc_zt_tmp the whole ending .doc_zt_tmp counts as the extension, which gives report
// (1).doc_zt_tmp.
TEST(TransferNames, FreeNamesCountUpBesideWhatExists) {
  const std::wstring in = L"C:\\names\\";
  MakeFile(in + L"report.doc", 1, 1);
  MakeFile(in + L"report (1).doc", 1, 1);
  MakeFile(in + L"README", 1, 1);
  MakeFile(in + L"report.doc_zt_tmp", 1, 1);
  MakeFolder(in + L"Reports\\");
  // The dot is in the folder part and the file has none, so an extension search over the whole
  // path would show up as v1 (1).2\notes.
  MakeFile(in + L"v1.2\\notes", 1, 1);
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"new.doc", L"new.doc"},
      {L"report.doc", L"report (2).doc"},
      {L"README", L"README (1)"},
      {L"report.doc_zt_tmp", L"report (1).doc_zt_tmp"},
      {L"Reports\\", L"Reports (1)\\"},
      {L"v1.2\\notes", L"v1.2\\notes (1)"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(CZTTransfer::UniqueTargetName(in + name), in + expected);
}

// A container without a chat stream; the owner keeps the reports.
class ContainerTest : public ::testing::Test {
 protected:
  // The program folder has to be set before the setting is written, because that folder holds the
  // config.ini the write goes to.
  void SetUp() override {
    CreateDirectories(L"C:\\agent\\");
    SetModuleFolderForTest(L"C:\\agent\\");
    CZTConfigIni().WriteString(L"Chat", L"recv_file_path", L"C:\\agent\\in\\");
    CreateDirectories(L"C:\\agent\\in\\");
  }

  // Hands the container an offer as a peer's message would bring it, without a data part, and
  // checks that the container takes the message as its own.
  void Offer(bool isFile, int id, const std::wstring& name, uint64_t size) {
    bool handled = false;
    container().OnPeerMessage(isFile ? L"trans_file?" : L"trans_folder?",
                              {{L"id", std::to_wstring(id)}, {L"file_name", name}, {L"source_file", name},
                               {L"file_size", std::to_wstring(size)}},
                              nullptr, handled);
    EXPECT_TRUE(handled);
  }
  CZTTransferContainer& container() { return owner.container(); }

  // Null in these tests. This and the profile stand before the owner because members are
  // initialised in declaration order and the owner is built from both.
  CZTJingleSocket* stream = nullptr;
  ZTFixedPeerProfile profile;
  ChatTransferPeer owner{stream, profile};
};

// Free space must exceed the need: 101 free for 100 passes, 100 for 100 fails. Unknown free space
// and a path without a drive letter each have their own text, and the network path fails although
// 1000 bytes are reported for a need of 1.
TEST_F(ContainerTest, DiskCheckNeedsMoreThanTheBytesAndNamesTheFailure) {
  struct Case {
    const wchar_t* path;
    bool known;
    uint64_t freeBytes;
    uint64_t needed;
    bool ok;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"C:\\agent\\in\\a.bin", true, 101, 100, true, L""},
      {L"C:\\agent\\in\\a.bin", true, 100, 100, false, L"文件或文件夹 C:\\agent\\in\\a.bin 所在磁盘的剩余空间不足 100"},
      {L"C:\\agent\\in\\a.bin", false, 0, 1, false, L"获取文件或文件夹 C:\\agent\\in\\a.bin 所在磁盘的剩余空间出错"},
      {L"\\\\server\\share\\a.bin", true, 1000, 1, false, L"文件或文件夹 \\\\server\\share\\a.bin 路径错误"},
  };
  for (const Case& c : cases) {
    std::wstring drive;
    // Set again for each case, since it refers to the drive and the row of the current pass.
    container().SetFreeDiskBytesSource([&](const std::wstring& asked, uint64_t& bytes) {
      drive = asked;
      bytes = c.freeBytes;
      return c.known;
    });
    std::wstring error;
    EXPECT_EQ(container().CheckDiskSpace(c.path, c.needed, error), c.ok) << WideToUtf8(c.path);
    EXPECT_EQ(error, c.text);
    // The source is to be asked for the drive alone, not the whole path. The network path has a
    // backslash in this place and no drive to compare.
    if (c.path[1] == L':') {
      EXPECT_EQ(drive, L"C:");
    }
  }
}

// With 40 of 100 bytes already in the temporary file, continuing needs room for 60 and accepting
// afresh needs room for 100. No free space at all makes both checks fail, so that each notice
// shows the amount it asked for.
TEST_F(ContainerTest, ContinueChecksForTheMissingPartAndAcceptForTheWhole) {
  MakeFile(L"C:\\agent\\in\\part.bin_zt_tmp", 40, 1);
  owner.askOnOffer = true;
  Offer(true, 7, L"part.bin", 100);
  ASSERT_EQ(owner.offers.size(), 1u);
  EXPECT_TRUE(owner.offers[0].resumePossible);
  EXPECT_EQ(owner.offers[0].startPosition, 40u);
  container().SetFreeDiskBytesSource([](const std::wstring&, uint64_t& bytes) {
    bytes = 0;
    return true;
  });
  // This failure must leave the offer in place, or the accept that follows would have nothing to
  // act on and the second notice would not come.
  container().OnListCommand(7, CZTTransferContainer::kContinue);
  container().OnListCommand(7, CZTTransferContainer::kAccept);
  ASSERT_EQ(owner.notices.size(), 2u);
  // The leading blank is part of the comparison, so that a number merely ending in 60, such as
  // 160, does not pass.
  EXPECT_EQ(owner.notices[0].substr(owner.notices[0].size() - 3), L" 60");
  EXPECT_EQ(owner.notices[1].substr(owner.notices[1].size() - 4), L" 100");
  EXPECT_NE(container().FindReceiving(7), nullptr) << "a failed check leaves the offer waiting";
}

TEST_F(ContainerTest, OffersWaitForConsentAndASecondOfferOfTheSameIdIsRefused) {
  owner.askOnOffer = true;
  Offer(true, 5, L"a.txt", 10);
  Offer(true, 5, L"b.txt", 10);
  ASSERT_EQ(owner.offers.size(), 1u);
  // The second offer must not replace the first: id 5 still belongs to a.txt.
  EXPECT_EQ(container().FindReceiving(5)->GetName(), L"a.txt");
  EXPECT_EQ(container().FindReceiving(5)->GetStartTick(), 0u) << "nothing requested before the agent decides";

  // Nobody to ask: the offer is refused, not received.
  CZTJingleSocket* none = nullptr;
  CZTTransferContainer alone(nullptr, profile, none);
  bool handled = false;
  alone.OnPeerMessage(L"trans_file?", {{L"id", L"9"}, {L"file_name", L"x.txt"}, {L"file_size", L"3"}}, nullptr,
                      handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(alone.GetReceivingCount(), 0u);
  // The flag is still true from the offer above, so a false afterwards shows that the container
  // clears it for a command that is not its own.
  alone.OnPeerMessage(L"chat", {}, nullptr, handled);
  EXPECT_FALSE(handled);
}

// The setting changes what the owner is told, not the state of the transfer: id 3 is reported as
// automatically received and can still be found among the receiving ones.
TEST_F(ContainerTest, AutoReceiveSettingIsReportedAndTheOfferKeepsWaiting) {
  CZTConfigIni().WriteString(L"Main", L"auto_receive", L"1");
  owner.askOnOffer = true;
  Offer(true, 3, L"a.txt", 10);
  EXPECT_EQ(owner.autoReceived, std::vector<int>{3});
  EXPECT_NE(container().FindReceiving(3), nullptr);
  // The config.ini outlives the test and SetUp does not reset this key. The checks above are
  // EXPECTs, which do not leave the test, so this line is reached after a failure too.
  CZTConfigIni().WriteString(L"Main", L"auto_receive", L"0");
}

// The count is of what lies inside the folder at any depth, subfolders included and the offered
// folder itself left out: 255 passes, 256 does not.
TEST_F(ContainerTest, FoldersOf256EntriesOrMoreAreNotOffered) {
  const std::pair<int, bool> cases[] = {{255, true}, {256, false}, {300, false}};
  for (const auto& [inside, offered] : cases) {
    const std::wstring folder = L"C:\\big" + std::to_wstring(inside) + L"\\";
    MakeFolder(folder + L"sub\\");
    // Starts at 1 because sub is already one entry: for 255 it makes 254 files.
    for (int i = 1; i < inside; ++i) MakeFile(folder + L"sub\\f" + std::to_wstring(i), 0, 0);
    owner.notices.clear();
    const size_t before = container().GetSendingCount();
    container().OfferFiles(false, folder);
    // Compared with the count before, since the accepted folder of the first row stays among the
    // sending ones.
    EXPECT_EQ(container().GetSendingCount(), before + (offered ? 1 : 0)) << inside;
    if (!offered) {
      ASSERT_EQ(owner.notices.size(), 1u);
      EXPECT_EQ(owner.notices[0], L"文件夹 " + folder + L" 包含超过 256 个文件和文件夹，建议打包传输");
    }
  }
}

TEST(TransferListing, FolderComesFirstAndEveryDirectoryBeforeItsContents) {
  MakeFile(L"C:\\list\\a.txt", 3, 1);
  MakeFile(L"C:\\list\\.skip", 3, 1);
  MakeFile(L"C:\\list\\d\\b.txt", 4, 1);
  MakeFile(L"C:\\list\\d\\e\\c.txt", 5, 1);
  std::deque<ZTTransferEntry> entries;
  uint64_t total = 0;
  ASSERT_TRUE(CZTTransfer::ListFolder(L"C:\\list\\", true, 0, entries, total));
  // The sum of 3, 4 and 5; the file with the leading dot would make it 15. The six entries are the
  // folder itself, two directories and three files.
  EXPECT_EQ(total, 12u);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].relativeName, L"");
  std::vector<std::wstring> seen;
  for (const ZTTransferEntry& e : entries) {
    // The search starts before a closing backslash, so that a directory yields its parent and not
    // itself: "d\e\" is searched from the "e" and gives "d\", while "d\" gives no parent.
    const size_t slash = e.relativeName.find_last_of(L'\\', e.relativeName.size() >= 2 ? e.relativeName.size() - 2 : 0);
    if (!e.relativeName.empty() && slash != std::wstring::npos && slash + 1 < e.relativeName.size()) {
      const std::wstring parent = e.relativeName.substr(0, slash + 1);
      EXPECT_NE(std::find(seen.begin(), seen.end(), parent), seen.end()) << WideToUtf8(e.relativeName);
    }
    // Added after the check, so that an entry can only find a parent listed before it.
    seen.push_back(e.relativeName);
  }
}

// The size sums the files of all levels, 7 and 5. The offered name is the last part of the path
// with its backslash, while source_file carries the whole path.
TEST(TransferOffer, NamesAndSizesTheSource) {
  MakeFile(L"C:\\Data\\Reports\\x.bin", 7, 1);
  MakeFile(L"C:\\Data\\Reports\\y\\z.bin", 5, 1);
  ZTFixedPeerProfile profile;
  CZTJingleSocket* none = nullptr;
  CZTTransfer folder(profile, none);
  ASSERT_TRUE(folder.InitSend(false, L"C:\\Data\\Reports\\"));
  EXPECT_EQ(folder.GetName(), L"Reports\\");
  EXPECT_EQ(folder.GetTotalSize(), 12u);
  ZTKeyValueMessage offer(L"trans_folder?");
  folder.AppendOfferItems(offer);
  EXPECT_EQ(offer.Get(L"file_name"), L"Reports\\");
  EXPECT_EQ(offer.Get(L"source_file"), L"C:\\Data\\Reports\\");
  EXPECT_EQ(offer.Get(L"file_size"), L"12");
  EXPECT_EQ(offer.Get(L"id"), std::to_wstring(folder.GetId()));

  CZTTransfer file(profile, none);
  EXPECT_GT(file.GetId(), folder.GetId());
  EXPECT_FALSE(file.InitSend(true, L"C:\\Data\\missing.bin"));
  // The path exists but is a folder, so offering it as a file must fail just as the missing file
  // does.
  EXPECT_FALSE(file.InitSend(true, L"C:\\Data\\Reports"));
}

}  // namespace
}  // namespace transfer_test

namespace transfer_test {
namespace {

// The receiving engine on its own: what a data message does to the temporary data and the target.
class ReceivingTest : public ::testing::Test {
 protected:
  // Starts a reception of id 4 and keeps, in resumed, whether the engine found temporary data it
  // can go on with.
  bool Init(bool isFile, const std::wstring& name, uint64_t size) {
    bool resume = false;
    const bool ok = transfer.InitReceive(
        isFile, L"C:\\recv\\", {{L"id", L"4"}, {L"file_name", name}, {L"file_size", std::to_wstring(size)}}, resume);
    resumed = resume;
    return ok;
  }
  // Takes data_length from the bytes themselves, so the two agree and a case varies only the
  // position and the pieces. Returns the engine's code; the position it reports is dropped.
  int Data(std::initializer_list<std::pair<const wchar_t*, std::wstring>> items, const std::string& bytes) {
    CZTTransfer::Items map;
    for (auto& [key, value] : items) map[key] = value;
    map[L"data_length"] = std::to_wstring(bytes.size());
    uint64_t position = 0;
    return transfer.OnData(map, &bytes, position);
  }

  ZTFixedPeerProfile profile;
  CZTJingleSocket* none = nullptr;
  CZTTransfer transfer{profile, none};
  bool resumed = false;
};

// The leftover already holds all 100 bytes, so the sender has nothing more than an empty chunk at
// position 100. That chunk must still finish the file, and without shortening it.
TEST_F(ReceivingTest, AnEmptyLastChunkLeavesAResumedFileWhole) {
  MakeFile(L"C:\\recv\\whole.bin_zt_tmp", 100, 3);
  ASSERT_TRUE(Init(true, L"whole.bin", 100));
  EXPECT_TRUE(resumed);
  transfer.RequestResume();
  EXPECT_EQ(Data({{L"position", L"100"}}, ""), CZTTransfer::kComplete);
  EXPECT_EQ(testing_support::ReadFile(Native(L"C:\\recv\\whole.bin")), Pattern(100, 3));
}

// After four bytes the next chunk must start at 4. One at 6 would leave a gap of two bytes, so it
// fails and writes nothing.
TEST_F(ReceivingTest, AChunkOnlyContinuesTheTemporaryFileExactly) {
  ASSERT_TRUE(Init(true, L"gap.bin", 10));
  transfer.RequestFromStart();
  EXPECT_EQ(Data({{L"position", L"0"}}, "abcd"), CZTTransfer::kMore);
  EXPECT_EQ(Data({{L"position", L"6"}}, "ghij"), CZTTransfer::kFailed);
  EXPECT_EQ(testing_support::ReadFile(Native(L"C:\\recv\\gap.bin_zt_tmp")), "abcd") << "kept for a resume";
}

// The first message names the folder itself as f0 and gives two of the four bytes of a.txt without
// the end mark e1. The second names no file and goes on with the open one at p0 2, after its
// folder has been removed.
TEST_F(ReceivingTest, AFolderWhoseTemporaryFolderWentFails) {
  ASSERT_TRUE(Init(false, L"gone\\", 4));
  transfer.RequestFromStart();
  EXPECT_EQ(Data({{L"position", L"0"}, {L"file_count", L"2"}, {L"f0", L""}, {L"f1", L"a.txt"}, {L"p1", L"0"},
                  {L"s1", L"2"}},
                 "ab"),
            CZTTransfer::kMore);
  std::filesystem::remove_all(Native(L"C:\\recv\\gone_zt_tmp"));
  EXPECT_EQ(Data({{L"position", L"2"}, {L"file_count", L"1"}, {L"p0", L"2"}, {L"s0", L"2"}, {L"e0", L"1"}}, "cd"),
            CZTTransfer::kFailed);
  EXPECT_FALSE(FileExists(L"C:\\recv\\gone\\"));
}

// Every file arrived: a folder that cannot take its target name is complete under the temporary
// one, and that is where the transfer says it is.
TEST_F(ReceivingTest, AFolderThatCannotBeMovedToItsTargetStaysUnderItsTemporaryName) {
  MakeFolder(L"C:\\recv\\");
  // A dangling link looks free to the name search, but the move cannot replace it.
  std::filesystem::create_directory_symlink(Native(L"C:\\nowhere"), Native(L"C:\\recv\\kept"));
  // The two bytes are the whole offer, so a single message with e1 set brings the folder to its
  // final move.
  ASSERT_TRUE(Init(false, L"kept\\", 2));
  transfer.RequestFromStart();
  EXPECT_EQ(Data({{L"position", L"0"}, {L"file_count", L"2"}, {L"f0", L""}, {L"f1", L"a.txt"}, {L"p1", L"0"},
                  {L"s1", L"2"}, {L"e1", L"1"}},
                 "ab"),
            CZTTransfer::kComplete);
  EXPECT_EQ(transfer.GetTargetPath(), L"C:\\recv\\kept_zt_tmp\\");
  EXPECT_EQ(testing_support::ReadFile(Native(L"C:\\recv\\kept_zt_tmp\\a.txt")), "ab");
  // Removes the link itself, so that later tests do not meet it in the shared receive folder.
  std::filesystem::remove(Native(L"C:\\recv\\kept"));
}

// 50 bytes cannot be the beginning of a 20 byte file. The leftover is not overwritten either: its
// name counts as taken, so the new temporary file gets a number.
TEST_F(ReceivingTest, ALeftoverLongerThanTheOfferIsNotResumed) {
  MakeFile(L"C:\\recv\\long.bin_zt_tmp", 50, 1);
  ASSERT_TRUE(Init(true, L"long.bin", 20));
  EXPECT_FALSE(resumed);
  EXPECT_EQ(transfer.GetStartPosition(), 0u);
  transfer.RequestFromStart();
  EXPECT_EQ(transfer.GetTempPath(), L"C:\\recv\\long (1).bin_zt_tmp");
}

}  // namespace
}  // namespace transfer_test
