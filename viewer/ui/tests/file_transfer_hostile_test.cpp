// A server that names things outside the folder, announces more than it sends, or answers out of
// turn: each is refused and logged, nothing is written outside the chosen folder, and the
// connection goes on.
#include <gtest/gtest.h>

#include "testing/FileTransferSession.h"

namespace fttest {
namespace {

using testing_support::PutU32;
using testing_support::PutU64;
using testing_support::PutU8;

std::string Block(uint32_t code, const std::string& data) {
  std::string out;
  PutU32(out, code);
  PutU8(out, 0);
  PutU32(out, static_cast<uint32_t>(data.size()));
  PutU32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

std::string BadNames() {
  return testing_support::ListingReply({{4, 0, 0, ".."},
                                        {4, 0, 0, "/etc/evil"},
                                        {4, 0, 0, "..\\evil"},
                                        {4, 0, 1, "C:"},
                                        {4, 0, 0, "."},
                                        {2, 0, 0, "ok.txt"}});
}

std::string HugeCount() {
  std::string data;
  PutU32(data, 0xFFFFFFFFu);
  PutU32(data, 0);
  return Block(0xFC000103, data);
}

std::string Empty(uint32_t code) {
  std::string out;
  PutU32(out, code);
  return out;
}

enum class Launch { kDownloadFolder, kDownloadFile, kUploadFile, kDeleteFolder };

struct HostileCase {
  const char* name;
  Launch launch;
  int flush;  // which answer is replaced (1 = the first request of the operation)
  std::string reply;
  bool keepsFile;  // d/ok.txt still arrives
};

TEST(HostileServer, RefusedLoggedAndConfinedToTheFolder) {
  const HostileCase cases[] = {
      {"names that leave the folder", Launch::kDownloadFolder, 2, BadNames(), true},
      {"a count larger than the listing", Launch::kDownloadFolder, 2, HugeCount(), false},
      {"a listing larger than any", Launch::kDownloadFolder, 2,
       Block(0xFC000103, std::string(FileTransferReplyBuffer::kMaxListingBytes + 1, '\0')), false},
      {"a piece larger than asked", Launch::kDownloadFile, 2,
       Block(0xFC00010F, std::string(FileTransferReplyBuffer::kMaxPieceBytes + 1, 'x')), false},
      {"a reply out of turn", Launch::kDownloadFile, 1, Empty(0xFC000112), false},
      {"an end before the start", Launch::kDownloadFile, 1,
       Empty(0xFC000110) + std::string(9, '\0'), false},
      {"a listing in place of an upload start", Launch::kUploadFile, 2, BadNames(), false},
      {"names that leave the folder in a delete", Launch::kDeleteFolder, 1, BadNames(), false},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    Write(s.remote("d/ok.txt"), "ok");
    Write(s.remote("f.bin"), Pattern(3 * 8192, 6));
    Write(s.local("f.bin"), "old");
    Write(s.local("up.txt"), "up");
    s.window.decision = 0;
    s.pipe().setReplacementAt(c.flush, c.reply);
    FileInfo folder(0, 0, 1, L"d"), file(3 * 8192, 0, 0, L"f.bin"), up(2, 0, 0, L"up.txt");
    switch (c.launch) {
      case Launch::kDownloadFolder:
        s.core()->download(&folder, 1, L"C:\\local", L"/");
        break;
      case Launch::kDownloadFile:
        s.core()->download(&file, 1, L"C:\\local", L"/");
        break;
      case Launch::kUploadFile:
        s.core()->upload(&up, 1, L"C:\\local", L"/");
        break;
      case Launch::kDeleteFolder:
        s.core()->deleteRemoteFiles(&folder, 1, L"/");
        break;
    }
    s.finish();
    EXPECT_FALSE(s.window.Errors().empty());
    EXPECT_EQ(s.connectionError(), "");
    EXPECT_EQ(testing_support::ReadFile(s.local("f.bin").string()), "old");
    EXPECT_EQ(fs::exists(s.local("d/ok.txt")), c.keepsFile);
    // Nothing beside the two folders and nothing in the local folder but what belongs there.
    for (const auto& entry : fs::directory_iterator(s.rootPath())) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "local" || name == "remote" || name[0] == '.') << name;
    }
    for (const auto& entry : fs::recursive_directory_iterator(s.local())) {
      std::string name = fs::relative(entry.path(), s.local()).string();
      EXPECT_TRUE(name == "f.bin" || name == "up.txt" || name == "d" || name == "d/ok.txt") << name;
    }
    EXPECT_TRUE(fs::exists(s.remote("d")) || c.launch == Launch::kDeleteFolder);
    for (const auto& seen : s.responder().seen()) EXPECT_EQ(seen.path.find(".."), std::string::npos) << seen.path;

    // The connection is still in step: a listing works.
    s.core()->listRemoteFolder(L"/");
    EXPECT_EQ(s.finish(), std::make_pair(1, 1));
  }
}

TEST(HostileServer, AnMd5ReplyEndsTheConnection) {
  Session s;
  s.pipe().push(Empty(0xFC000105));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !s.connectionError().empty(); }, 10s));
  EXPECT_EQ(s.connectionError(), "Operation not supported");
}

}  // namespace
}  // namespace fttest
