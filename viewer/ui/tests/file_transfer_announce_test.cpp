// What the customer's side announces after ServerInit decides which file-transfer operations the
// window offers: the engine reads the lists and the extension enables the codes it knows.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "testing/rfbkit/engine_test_support.h"
#include "viewer/core/RemoteViewerCore.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/FileTransferCore.h"

namespace {

using rfbtest::Capability;

// Plays the server to a RemoteViewerCore over a test channel and checks what the file-transfer
// extension makes of the capability lists. A table of announcements drives one parameterized test:
// each row is sent straight after ServerInit, and the flags read back from the extension's core
// are compared with the row. A second test sends a list header with an absurd count and expects
// the session to end before it is reported as connected.
LogWriter g_log(nullptr);

// A capability matches on code, vendor and signature together. Requests belong in the client list
// and replies in the server list, and an operation needs its pair.
const Capability kListRequest{0xFC000102, "TGHT", "FTCFLRST"};
const Capability kListReply{0xFC000103, "TGHT", "FTSFLRLY"};
const Capability kMoveRequest{0xFC000115, "TGHT", "FTCFMRST"};
const Capability kMoveReply{0xFC000116, "TGHT", "FTSFMRLY"};
const Capability kRemoveRequest{0xFC000113, "TGHT", "FTCFRRST"};
const Capability kRemoveReply{0xFC000114, "TGHT", "FTSFTRLY"};
const Capability kMkdirRequest{0xFC000111, "TGHT", "FTCMDRST"};
const Capability kMkdirReply{0xFC000112, "TGHT", "FTSMDRLY"};
const Capability kSizeRequest{0xFC000117, "TGHT", "FTCDSRST"};
const Capability kSizeReply{0xFC000118, "TGHT", "FTSDSRLY"};

struct Announcement {
  const char* name;
  std::vector<Capability> server;
  std::vector<Capability> client;
  // list, rename, remove, folder create, folder size
  bool expected[5];
};

// GoogleTest finds this overload by the argument's namespace and prints the row's name on failure
// instead of the raw bytes of the struct.
void PrintTo(const Announcement& a, std::ostream* os) { *os << a.name; }

class Announced : public ::testing::TestWithParam<Announcement> {};

TEST_P(Announced, OnlyWhatBothListsCarryIsSupported) {
  const Announcement& a = GetParam();
  rfbtest::PipeChannel channel;
  SocketIPv4 socket(&channel);
  rfbtest::EventLog events;
  FileTransferCapability capability;
  {
    RemoteViewerCore engine(&g_log);
    // Declared after the engine, so it is destroyed before it. The channel, socket, events and
    // capability stand outside the block and outlive both.
    rfbtest::StreamCloser closer(channel);
    // The extension has to be registered before the start, so that it is there when the lists
    // arrive.
    engine.getExtensions()->addExtension(&capability);
    engine.startOverChannel(nullptr, &events, &socket, true, nullptr, nullptr);
    std::vector<uint8_t> hello;
    ASSERT_TRUE(channel.serverRead(13, &hello));
    rfbtest::Bytes start;
    start.raw(rfbtest::ServerInit(8, 8, PixelFormat::fullColor(), "")).raw(rfbtest::Capabilities(a.server, a.client));
    channel.serverSend(start.data);
    // The lists are read before "connected" is reported, so after this wait the flags are settled.
    ASSERT_TRUE(events.waitFor("connected"));
    ASSERT_NE(capability.getCore(), nullptr);
    OperationSupport support = capability.getCore()->getSupportedOperations();
    bool got[5] = {support.isFileListSupported(), support.isRenameSupported(), support.isRemoveSupported(),
                   support.isMkDirSupported(), support.isDirSizeSupported()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], a.expected[i]) << "flag " << i;
    // These three do not depend on the lists: they hold even for the row that announces nothing.
    EXPECT_TRUE(support.isUploadSupported());
    EXPECT_TRUE(support.isDownloadSupported());
    EXPECT_FALSE(support.isMD5Supported());
  }
}

// Several rows differ from a working announcement in one detail. In the last one both requests are
// right, but the move reply has another vendor and the folder reply ends in X instead of Y, so
// only listing is left.
const Announcement kAnnouncements[] = {
    {"Nothing", {}, {}, {false, false, false, false, false}},
    {"Everything",
     {kListReply, kMoveReply, kRemoveReply, kMkdirReply, kSizeReply},
     {kListRequest, kMoveRequest, kRemoveRequest, kMkdirRequest, kSizeRequest},
     {true, true, true, true, true}},
    // Removing walks folders, so without listings it is not offered.
    {"RemoveWithoutListing", {kRemoveReply, kMkdirReply}, {kRemoveRequest, kMkdirRequest},
     {false, false, false, true, false}},
    // A request the server takes but never answers is not an operation.
    {"RequestWithoutItsReply", {kListReply}, {kListRequest, kMoveRequest}, {true, false, false, false, false}},
    {"ReplyInTheWrongList", {kListReply, kMoveRequest}, {kListRequest, kMoveReply},
     {true, false, false, false, false}},
    {"AnotherVendorOrSignature",
     {kListReply, {0xFC000116, "ACME", "FTSFMRLY"}, {0xFC000112, "TGHT", "FTSMDRLX"}},
     {kListRequest, kMoveRequest, kMkdirRequest},
     {true, false, false, false, false}},
};

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Server, Announced, ::testing::ValuesIn(kAnnouncements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnnouncedLists, AnOverlongListEndsTheSessionWithItsReason) {
  rfbtest::PipeChannel channel;
  SocketIPv4 socket(&channel);
  rfbtest::EventLog events;
  RemoteViewerCore engine(&g_log);
  rfbtest::StreamCloser closer(channel);
  engine.startOverChannel(nullptr, &events, &socket, true, nullptr, nullptr);
  std::vector<uint8_t> hello;
  ASSERT_TRUE(channel.serverRead(13, &hello));
  rfbtest::Bytes start;
  // Written by hand in place of Capabilities: the third number is the 60000 that the error quotes.
  // No entries follow, so the engine has to refuse on the count alone and not wait for them.
  start.raw(rfbtest::ServerInit(8, 8, PixelFormat::fullColor(), "")).u16(0).u16(0).u16(60000).u16(0);
  channel.serverSend(start.data);
  ASSERT_TRUE(events.waitFor("ended"));
  EXPECT_EQ(events.endText(), L"Error in protocol: capability list of 60000 entries");
  EXPECT_EQ(events.eventCount("connected"), 0u);
}

}  // namespace
