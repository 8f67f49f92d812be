// A live session recorded by the engine plays back in another engine to the same picture, and a
// file that cannot be played fails its session with the reason.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "testing/rfbkit/engine_test_support.h"
#include "testing/rfbkit/server_zlib_stream.h"
#include "fbs_test_support.h"
#include "viewer/core/RemoteViewerCore.h"

using namespace rfbtest;

namespace {

// Drives a whole RemoteViewerCore from a scripted server over a PipeChannel, records the session
// to an FBS file, then plays that file in a second engine and compares pictures. The server side
// sends an update and reads the engine's next request before going on, which keeps both sides in
// step. Callbacks from the engines land in PlaybackEvents, whose atomics the tests poll. Recording
// engines live in an inner scope, so they are gone before their file is parsed or played. Other
// tests write small files by hand to check playback without a socket and the failures of
// unplayable recordings.
LogWriter g_log(nullptr);

class PlaybackEvents : public EventLog, public CZTPlayRfbInputGateCallback, public CZTRecordRfbInputGateCallback {
 public:
  void playbackOpened(uint32_t totalMs, uint64_t fileLength) override {
    total = totalMs;
    length = fileLength;
  }
  void blockLoaded(uint32_t, uint64_t nextOffset) override { offset = nextOffset; }
  void recordingProgress(uint32_t, uint64_t fileLength) override {
    // Stored before the count goes up, so whoever has seen n blocks also sees a length at least as
    // recent as the nth.
    recorded = fileLength;
    ++blocks;
  }
  // Waits until the recording has written n blocks.
  bool waitForBlocks(int n) {
    // The session's start is a block too: after two recorded updates the count is 3.
    return testing_support::WaitFor([&] { return blocks.load() >= n; }, std::chrono::seconds(5));
  }
  std::atomic<int> blocks{0};
  void recordingFailed(const StringStorage*) override { ++failures; }
  std::atomic<uint32_t> total{0};
  std::atomic<uint64_t> length{0};
  std::atomic<uint64_t> offset{0};
  std::atomic<uint64_t> recorded{0};
  std::atomic<int> failures{0};
};

// Waits until the picture last reported to the window holds value at (x, y) of a frame
// width pixels wide: an update is only reported once the engine's notifier thread gets to it.
bool WaitForPixel(EventLog& events, int width, int bytesPerPixel, int x, int y, uint32_t value) {
  return testing_support::WaitFor(
      [&] {
        const std::vector<uint8_t> frame = events.frame();
        // Rows are taken to follow each other without padding: (9, 9) in a frame 32 wide at one
        // byte per pixel is byte 9 * 32 + 9 = 297.
        const size_t at = static_cast<size_t>((y * width + x) * bytesPerPixel);
        // A frame that is still empty or too small means not yet, so the wait goes on.
        if (frame.size() < at + bytesPerPixel) return false;
        // Cleared first because only bytesPerPixel bytes are copied; at one byte per pixel the
        // rest must be zero for the comparison.
        uint32_t pixel = 0;
        std::memcpy(&pixel, frame.data() + at, bytesPerPixel);
        return pixel == value;
      },
      std::chrono::seconds(5));
}

// Hextile: one tile with a background and two foreground subrectangles.
std::vector<uint8_t> HextileUpdate(int x, int y, uint8_t background, uint8_t foreground) {
  Bytes b;
  b.u8(0).u8(0).u16(1).u16(x).u16(y).u16(16).u16(16).u32(5);
  // The flags announce a background, a foreground and subrectangles. Each subrectangle is two
  // bytes, x and y and then width - 1 and height - 1, four bits each: 0x11 0x33 is 4x4 at (1, 1),
  // 0x84 0x20 is 3x1 at (8, 4). Colours are single bytes, so this fits 8-bit sessions only.
  b.u8(2 | 4 | 8).u8(background).u8(foreground).u8(2).u8(0x11).u8(0x33).u8(0x84).u8(0x20);
  return b.data;
}

// RRE: a background and one subrectangle.
std::vector<uint8_t> RreUpdate(uint8_t background, uint8_t sub) {
  Bytes b;
  b.u8(0).u8(0).u16(1).u16(0).u16(0).u16(32).u16(32).u32(2);
  // One subrectangle, 5 wide and 6 high at (3, 4); the background fills the rest of the 32x32
  // screen.
  b.u32(1).u8(background).u8(sub).u16(3).u16(4).u16(5).u16(6);
  return b.data;
}

// The engine records into name from the start, then connects over the channel: the server takes
// its hello, announces an 8x8 full-colour desktop and reads the first update request.
bool StartRecordingFromTheStart(RemoteViewerCore& engine, const char* name, PipeChannel& channel, SocketIPv4& socket,
                                PlaybackEvents& live) {
  StringStorage path(DrivePath(name).c_str());
  // Asked for before there is a connection, so the request has to wait in the engine until the
  // session begins.
  engine.startRecording(&path);
  engine.startOverChannel(nullptr, &live, &socket, true, &live, nullptr);
  std::vector<uint8_t> hello;
  // Reports failure by its result, so that the calling test can assert on it and stop.
  if (!channel.serverRead(13, &hello)) return false;
  channel.serverSend(ServerStart(8, 8, PixelFormat::fullColor(), ""));
  return ReadClientMessageOfType(channel, 3).type == 3;
}

TEST(EnginePlayback, RecordingOfALiveSessionPlaysToTheSameFinalFrame) {
  PipeChannel channel;
  auto socket = std::make_unique<SocketIPv4>(&channel);
  PlaybackEvents live;
  std::vector<uint8_t> liveFrame;
  {
    RemoteViewerCore engine(&g_log);
    // Declared after the engine and so destroyed before it: the channel is dealt with while the
    // engine still exists.
    StreamCloser closer(channel);
    // The server starts in full colour; the viewer asks for 8-bit colour before the recording.
    PixelFormat eight = PixelFormat::eightBit();
    engine.setPixelFormat(&eight);
    engine.startOverChannel(nullptr, &live, socket.get(), true, &live, nullptr);
    std::vector<uint8_t> hello;
    ASSERT_TRUE(channel.serverRead(13, &hello));
    channel.serverSend(ServerStart(32, 32, PixelFormat::fullColor(), "rec"));
    // Message 0 sets the pixel format. Everything sent after it is encoded at one byte per pixel,
    // although the server announced full colour.
    ASSERT_EQ(ReadClientMessageOfType(channel, 0).type, 0);
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);

    StringStorage path(DrivePath("live.fbs").c_str());
    engine.startRecording(&path);
    // The whole screen is asked for at once: an idle screen does not keep the recording waiting.
    const ClientMessage asked = ReadClientMessageOfType(channel, 3);
    ASSERT_EQ(asked.type, 3);
    EXPECT_FALSE(asked.incremental());
    channel.serverSend(RawUpdate({{0, 0, 32, 32, 0x12}}, 1));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    channel.serverSend(HextileUpdate(0, 0, 0x40, 0x07));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    // The start, the Raw and the Hextile update are written before the pause is asked for, so the
    // pause can only affect what is sent next.
    ASSERT_TRUE(live.waitForBlocks(3));
    engine.pauseRecording();
    channel.serverSend(RawUpdate({{20, 20, 4, 4, 0x99}}, 1));  // not recorded
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    engine.resumeRecording();
    const ClientMessage resumed = ReadClientMessageOfType(channel, 3);
    ASSERT_EQ(resumed.type, 3);
    // The recording has missed the patch at (20, 20), so a partial update would leave played and
    // live pictures different; a full one makes up for it.
    EXPECT_FALSE(resumed.incremental());
    channel.serverSend(RreUpdate(0x21, 0xC0));  // the full update a resume asks for
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    channel.serverSend(HextileUpdate(16, 16, 0x05, 0xFF));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    ASSERT_TRUE(live.waitForBlocks(5));
    // A stop lets one more update in: the request comes before the next update is sent, and that
    // update becomes the sixth block.
    engine.stopRecording();
    channel.serverSend(RawUpdate({{8, 8, 2, 2, 0x33}}, 1));  // the last one recorded
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    // (9, 9) lies in the last 2x2 patch, and no earlier update gives it 0x33, so this value proves
    // the final picture was reported.
    ASSERT_TRUE(WaitForPixel(live, 32, 1, 9, 9, 0x33)) << "the last update reached the window";
    liveFrame = live.frame();
  }
  socket.reset();
  EXPECT_EQ(live.failures, 0);
  std::vector<FbsBlock> blocks;
  ASSERT_TRUE(ParseFbs(testing_support::ReadFile(NativePath("live.fbs")), &blocks));
  ASSERT_EQ(blocks.size(), 6u) << "the start, four updates (one was paused), and the last";
  // The block opens with 16 fixed bytes; bits per pixel follows the two-byte width and height of
  // the server's init message.
  EXPECT_EQ(blocks[0].data[16 + 4], 8) << "the first block says the updates are in 8-bit colour";
  EXPECT_EQ(live.recorded.load(), testing_support::ReadFile(NativePath("live.fbs")).size());

  PlaybackEvents played;
  SocketIPv4 unattached;
  RemoteViewerCore player(&g_log);
  StringStorage path(DrivePath("live.fbs").c_str());
  player.startOverChannel(&path, &played, &unattached, true, nullptr, &played);
  // Both figures start at zero and would be equal before the file is opened, hence the check that
  // length is set.
  ASSERT_TRUE(testing_support::WaitFor([&] { return played.offset.load() == played.length.load() && played.length > 0; },
                                       std::chrono::seconds(10)));
  // Loading the last block comes before drawing it and reporting the frame, so the picture needs
  // its own wait.
  ASSERT_TRUE(testing_support::WaitFor([&] { return played.frame() == liveFrame; }, std::chrono::seconds(5)))
      << "played frame differs from the live one";
  // The playing time is the time stamp of the last block.
  EXPECT_EQ(played.total.load(), blocks.back().time);
  EXPECT_EQ(played.eventCount("ended"), 0u) << std::string(played.endText().begin(), played.endText().end());

  // Stop: to the last block, paused; a seek to the start plays everything again.
  player.stopPlayback();
  player.seekPlayback(0);
  ASSERT_TRUE(testing_support::WaitFor([&] { return played.offset.load() == played.length.load(); },
                                       std::chrono::seconds(5)));
  player.stop();
}

// ZRLE updates of one solid tile each, all from one zlib stream as a server sends them.
class ZrleServer {
 public:
  // Sizes up to 64 only, as a larger rectangle would need more than one tile. Updates must be sent
  // in the order they were made, since each continues the zlib stream of the one before.
  std::vector<uint8_t> solidUpdate(int x, int y, int size, uint32_t rgb) {
    // The leading 1 marks a solid tile, followed by its colour with the least significant byte
    // first: 0x102030 becomes 0x30, 0x20, 0x10.
    const uint8_t tile[4] = {1, uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};  // compact pixel
    const std::vector<uint8_t> out = m_stream.compress(tile, sizeof(tile));
    Bytes b;
    b.u8(0).u8(0).u16(1).u16(x).u16(y).u16(size).u16(size).u32(16).u32(static_cast<uint32_t>(out.size())).raw(out);
    return b.data;
  }

 private:
  ServerZlibStream m_stream;
};

TEST(EnginePlayback, ZrleRecordedInTheMiddleOfASessionPlaysFromTheRecordingsStart) {
  PipeChannel channel;
  auto socket = std::make_unique<SocketIPv4>(&channel);
  PlaybackEvents live;
  std::vector<uint8_t> liveFrame;
  {
    RemoteViewerCore engine(&g_log);
    StreamCloser closer(channel);
    engine.startOverChannel(nullptr, &live, socket.get(), true, &live, nullptr);
    std::vector<uint8_t> hello;
    ASSERT_TRUE(channel.serverRead(13, &hello));
    channel.serverSend(ServerStart(32, 32, PixelFormat::fullColor(), "zrle"));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    ZrleServer server;
    // The session's stream has history before the recording begins.
    channel.serverSend(server.solidUpdate(0, 0, 32, 0x102030));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    StringStorage path(DrivePath("zrle.fbs").c_str());
    engine.startRecording(&path);
    // Covers the whole screen, so the final picture owes nothing to the unrecorded first update.
    // Its data continues a stream whose beginning is not in the file, so copying it unchanged
    // would leave a player with data it cannot inflate.
    channel.serverSend(server.solidUpdate(0, 0, 32, 0x405060));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    // Only the middle changes: the border of the played picture has to come from the recorded
    // update before it.
    channel.serverSend(server.solidUpdate(8, 8, 16, 0x708090));
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    ASSERT_TRUE(live.waitForBlocks(3));
    // The far corner of the last tile, 8 + 16 - 1 = 23 on both axes.
    ASSERT_TRUE(WaitForPixel(live, 32, 4, 23, 23, 0x708090)) << "the last update reached the window";
    liveFrame = live.frame();
    EXPECT_EQ(live.eventCount("ended"), 0u);
  }
  socket.reset();

  PlaybackEvents played;
  SocketIPv4 unattached;
  RemoteViewerCore player(&g_log);
  StringStorage path(DrivePath("zrle.fbs").c_str());
  player.startOverChannel(&path, &played, &unattached, true, nullptr, &played);
  // A playback that ends early also stops the wait, so the next check can show its reason at once
  // instead of after the timeout.
  ASSERT_TRUE(testing_support::WaitFor([&] { return played.frame() == liveFrame || played.eventCount("ended"); },
                                       std::chrono::seconds(5)));
  EXPECT_EQ(played.eventCount("ended"), 0u) << std::string(played.endText().begin(), played.endText().end());
  EXPECT_EQ(played.frame(), liveFrame);
}

TEST(EnginePlayback, RecordingAskedForBeforeTheConnectionStartsWithTheSession) {
  PipeChannel channel;
  SocketIPv4 socket(&channel);
  PlaybackEvents live;
  {
    RemoteViewerCore engine(&g_log);
    StreamCloser closer(channel);
    ASSERT_TRUE(StartRecordingFromTheStart(engine, "early.fbs", channel, socket, live));
    channel.serverSend(RawUpdate({{0, 0, 8, 8, 0x445566}}, 4));
    // The session's start and the one update.
    ASSERT_TRUE(live.waitForBlocks(2));
  }
  std::vector<FbsBlock> blocks;
  ASSERT_TRUE(ParseFbs(testing_support::ReadFile(NativePath("early.fbs")), &blocks));
  EXPECT_EQ(blocks.size(), 2u);
}

TEST(EnginePlayback, StopAskedForWhileAnUpdateIsReadEndsTheRecordingAfterTheNextOne) {
  PipeChannel channel;
  SocketIPv4 socket(&channel);
  PlaybackEvents live;
  {
    RemoteViewerCore engine(&g_log);
    StreamCloser closer(channel);
    ASSERT_TRUE(StartRecordingFromTheStart(engine, "stop.fbs", channel, socket, live));
    const std::vector<uint8_t> first = RawUpdate({{0, 0, 8, 8, 0x445566}}, 4);
    // Ten bytes: the update's 4-byte header and 6 of the 12 bytes that head its rectangle.
    const auto split = first.begin() + 4 + 6;  // the update's header and part of its rectangle's
    channel.serverSend({first.begin(), split});
    // The engine has used up those bytes and wants more, so the stop surely arrives in the middle
    // of an update. Without this wait it could come before the update began and the count of
    // blocks would differ.
    ASSERT_TRUE(channel.waitUntilClientStarves());
    engine.stopRecording();
    channel.serverSend({split, first.end()});
    ASSERT_EQ(ReadClientMessageOfType(channel, 3).type, 3);
    // The update already begun does not count as the last one; this one does, and the recording
    // closes after it.
    channel.serverSend(RawUpdate({{2, 2, 2, 2, 0x778899}}, 4));
    EXPECT_TRUE(live.waitForBlocks(3)) << "the update after the stop is recorded";
  }
  std::vector<FbsBlock> blocks;
  ASSERT_TRUE(ParseFbs(testing_support::ReadFile(NativePath("stop.fbs")), &blocks));
  EXPECT_EQ(blocks.size(), 3u) << "the start, the update being read at the stop and the next";
}

TEST(EnginePlayback, FileThatCannotBePlayedFailsWithTheReason) {
  // The name is right and the length is that of a full header, so only the version can be the
  // reason for refusal.
  testing_support::WriteFile(NativePath("old.fbs"), "FBS 000.900\n");
  PlaybackEvents played;
  SocketIPv4 unattached;
  RemoteViewerCore player(&g_log);
  StringStorage path(DrivePath("old.fbs").c_str());
  player.startOverChannel(&path, &played, &unattached, true, nullptr, &played);
  ASSERT_TRUE(played.waitFor("ended"));
  EXPECT_EQ(played.endText(), L"The recording is of FBS version \"000.900\"; only 001.000 can be played");
  // The refusal comes before any channel is reported.
  EXPECT_EQ(played.eventCount("channel"), 0u);
}

// The viewer window starts a playback without a socket: the recording alone is played.
TEST(EnginePlayback, APlaybackStartedWithoutASocketPlaysTheRecording) {
  // A recording's first block is the fixed prefix followed by the server's init message, which the
  // player reads as it would the start of a connection.
  std::vector<uint8_t> first = InitPrefix();
  std::vector<uint8_t> init = ServerInit(8, 8, PixelFormat::eightBit(), "");
  first.insert(first.end(), init.begin(), init.end());
  testing_support::WriteFile(NativePath("alone.fbs"), [&] {
    auto bytes = FbsBytes({{first, 0}, {RawUpdate({{0, 0, 8, 8, 1}}, 1), 0}});
    return std::string(bytes.begin(), bytes.end());
  }());
  PlaybackEvents played;
  RemoteViewerCore player(&g_log);
  StringStorage path(DrivePath("alone.fbs").c_str());
  player.startOverChannel(&path, &played, nullptr, true, nullptr, &played);
  // Finished when the last block is loaded, or when the session ended; the check below tells the
  // two apart.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return (played.offset.load() == played.length.load() && played.length > 0) || played.eventCount("ended"); },
      std::chrono::seconds(10)));
  EXPECT_EQ(played.eventCount("ended"), 0u) << std::string(played.endText().begin(), played.endText().end());
  player.stop();
}

TEST(EnginePlayback, UpdateRunningPastTheEndOfTheRecordingFailsTheSession) {
  std::vector<uint8_t> first = InitPrefix();
  std::vector<uint8_t> init = ServerInit(8, 8, PixelFormat::eightBit(), "");
  first.insert(first.end(), init.begin(), init.end());
  std::vector<uint8_t> update = RawUpdate({{0, 0, 8, 8, 1}}, 1);
  // Of the 64 one-byte pixels 54 are left. The cut is made before the data is wrapped into a
  // block, so the file itself is well formed and the shortage only shows when the rectangle is
  // decoded.
  update.resize(update.size() - 10);  // the rectangle's pixels stop short
  testing_support::WriteFile(NativePath("short.fbs"), [&] {
    auto bytes = FbsBytes({{first, 0}, {update, 0}});
    return std::string(bytes.begin(), bytes.end());
  }());
  PlaybackEvents played;
  SocketIPv4 unattached;
  RemoteViewerCore player(&g_log);
  StringStorage path(DrivePath("short.fbs").c_str());
  player.startOverChannel(&path, &played, &unattached, true, nullptr, &played);
  ASSERT_TRUE(played.waitFor("ended"));
  // Ending is not enough: the session must be reported as failed, and only once.
  EXPECT_EQ(played.eventCount("failed"), 1u);
}

}  // namespace
