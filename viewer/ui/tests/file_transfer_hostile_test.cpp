// A server that names things outside the folder, announces more than it sends, or answers out of
// turn: each is refused and logged, nothing is written outside the chosen folder, and the
// connection goes on.
#include <gtest/gtest.h>

#include <zlib.h>

#include "testing/FileTransferSession.h"
#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/ui/FileTreeNode.h"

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

// A download data reply whose piece is `packed` deflated in a zlib stream of its own (the
// connection's first compressed block), announced as unpacking to `announced` bytes.
std::string CompressedPiece(size_t packed, uint32_t announced) {
  const std::string data = Pattern(packed, 9);
  z_stream stream{};
  deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_SYNC_FLUSH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  std::string reply;
  PutU32(reply, 0xFC00010F);
  PutU8(reply, 1);
  PutU32(reply, static_cast<uint32_t>(out.size()));
  PutU32(reply, announced);
  return reply + out;
}

std::string EndReply() {
  std::string reply = Empty(0xFC000110);
  PutU8(reply, 0);
  PutU64(reply, 0);
  return reply;
}

struct FalseFileCase {
  const char* name;
  uint64_t announced;     // the size the listing gave
  size_t remoteBytes;     // what the file on the server holds
  int decision;           // to a local file of that name
  int flush;              // which answer is replaced (0: none; 1 = the download start)
  std::string reply;
  const char* error;      // in the window's error text
  const char* connectionError;  // "" while the connection goes on
};

// The download fails with its reason and at once; what stays under the file's name is what was
// there before (a new file leaves nothing, a resumed one is cut back to its old length).
TEST(HostileServer, AFileThatIsNotWhatItClaimsIsNotKept) {
  const std::string kStalled = "the connection ended";
  const FalseFileCase cases[] = {
      {"more than announced", 10, 24676, 0, 0, "", "sent more than the 10 bytes announced", ""},
      {"less than announced", 1ull << 30, 5, 0, 0, "", "sent 5 of the 1073741824 bytes announced", ""},
      {"an end after the first piece", 24676, 24676, 0, 3, EndReply(), "sent 8192 of the 24676 bytes announced", ""},
      {"a resumed file ended early", 24676, 24676, CopyFileEventListener::kAppend, 3, EndReply(),
       "sent 8195 of the 24676 bytes announced", ""},
      {"a piece inflating far past its size", 24676, 24676, 0, 2, CompressedPiece(8192, 100),
       "the download data reply cannot be inflated", ""},
      {"a piece inflating a little past its size", 24676, 24676, 0, 2, CompressedPiece(8192, 8000),
       "unpacks to 8192 bytes where 8000 were announced", ""},
      {"a piece inflating to less than its size", 24676, 24676, 0, 2, CompressedPiece(8000, 8192),
       "unpacks to 8000 bytes where 8192 were announced", ""},
      {"a compression announcement in place of a piece", 24676, 24676, 0, 2,
       Empty(0xFC000101) + std::string(1, '\1'), "unexpected compression support reply", ""},
      {"a block of about 2 GB", 24676, 24676, 0, 2,
       Block(0xFC00010F, "").substr(0, 5) + std::string("\x7F\xFF\xFF\xF0\x7F\xFF\xFF\xF0", 8),
       "the download data reply announces a block of 2147483632 bytes",
       "Error in protocol: the download data reply announces a block of 2147483632 bytes"},
      {"an md5 reply in place of a piece", 24676, 24676, 0, 2, Empty(0xFC000105), "Operation not supported",
       "Operation not supported"},
  };
  for (const FalseFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    Write(s.remote("f.bin"), Pattern(c.remoteBytes, 4));
    if (c.decision == CopyFileEventListener::kAppend) Write(s.local("f.bin"), "old");
    s.window.decision = c.decision;
    if (c.flush > 0) s.pipe().setReplacementAt(c.flush, c.reply);
    FileInfo file(c.announced, 0, 0, L"f.bin");
    s.core()->download(&file, 1, L"C:\\local", L"/");
    EXPECT_EQ(s.finish().first, FileTransferCore::kDownload);
    const std::vector<std::wstring> errors = s.window.Errors();
    ASSERT_FALSE(errors.empty());
    const std::string error(errors.front().begin(), errors.front().end());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (c.decision == CopyFileEventListener::kAppend) {
      EXPECT_EQ(testing_support::ReadFile(s.local("f.bin").string()), "old");
    } else {
      EXPECT_FALSE(fs::exists(s.local("f.bin")));
    }
    EXPECT_FALSE(fs::exists(s.local("f.bin.part")));
    // The reader records the connection's end after it failed the operation: waited for.
    if (*c.connectionError) {
      testing_support::WaitFor([&] { return !s.connectionError().empty(); }, std::chrono::seconds(20));
    }
    EXPECT_EQ(s.connectionError(), c.connectionError);
    if (*c.connectionError) {
      EXPECT_NE(error.find(kStalled), std::string::npos) << error;
      continue;
    }
    // The connection is still in step: a listing works.
    s.core()->listRemoteFolder(L"/");
    EXPECT_EQ(s.finish(), std::make_pair(1, 1));
  }
}

TEST(HostileServer, AListingNestedWithoutEndIsBounded) {
  Session s;
  fs::path deep = s.remote("d");
  for (unsigned level = 1; level < FileTreeNode::kMaxDepth + 5; ++level) deep /= "d";
  Write(deep / "x.txt", "x");
  FileInfo folder(0, 0, 1, L"d");
  s.core()->download(&folder, 1, L"C:\\local", L"/");
  s.finish();
  const std::vector<std::wstring> errors = s.window.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(L"128 folders deep, more than a download enters"), std::wstring::npos);
  unsigned levels = 0;
  for (fs::path at = s.local("d"); fs::is_directory(at); at /= "d") ++levels;
  EXPECT_EQ(levels, FileTreeNode::kMaxDepth - 1);

  s.core()->deleteRemoteFiles(&folder, 1, L"/");
  s.finish();
  EXPECT_NE(s.window.Errors().back().find(L"128 folders deep, more than a delete enters"), std::wstring::npos);
  EXPECT_TRUE(fs::exists(deep / "x.txt"));
}

// A code no extension knows cannot be read past: the engine ends the session, and the operation
// waiting for its reply learns of it instead of waiting for ever.
TEST(HostileServer, AnUnknownReplyEndsTheSessionAndTheOperation) {
  LogWriter log(nullptr);
  rfbtest::PipeChannel channel;
  SocketIPv4 socket(&channel);
  rfbtest::EventLog events;
  RecordingWindow window;
  FileTransferCapability capability;
  RemoteViewerCore engine(&log);
  rfbtest::StreamCloser closer(channel);
  engine.getExtensions()->addExtension(&capability);
  engine.startOverChannel(nullptr, &events, &socket, true, nullptr, nullptr);
  std::vector<uint8_t> hello;
  ASSERT_TRUE(channel.serverRead(13, &hello));
  rfbtest::Bytes start;
  start.raw(rfbtest::ServerInit(8, 8, PixelFormat::fullColor(), "")).raw(rfbtest::Capabilities({}, {}));
  channel.serverSend(start.data);
  ASSERT_TRUE(events.waitFor("connected"));
  capability.getCore()->setInterface(&window);
  FileInfo file(5, 0, 0, L"f.bin");
  capability.getCore()->download(&file, 1, L"C:\\local", L"/");
  channel.serverSend({0xFC, 0x00, 0x01, 0x1A});
  ASSERT_TRUE(events.waitFor("ended"));
  const std::wstring reason = L"Server to client message: 4227858714 is not supported";
  EXPECT_EQ(events.endText(), reason);
  EXPECT_EQ(window.waitFinished().first, FileTransferCore::kDownload);
  ASSERT_FALSE(window.Errors().empty());
  EXPECT_NE(window.Errors().back().find(L"the connection ended (" + reason + L")"), std::wstring::npos);
  capability.getCore()->setInterface(nullptr);
}

TEST(HostileServer, AnMd5ReplyEndsTheConnection) {
  Session s;
  s.pipe().push(Empty(0xFC000105));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !s.connectionError().empty(); }, 10s));
  EXPECT_EQ(s.connectionError(), "Operation not supported");
}

}  // namespace
}  // namespace fttest
