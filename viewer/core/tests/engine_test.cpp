// The RFB engine against a scripted server on an in-memory session stream: the fixed handshake,
// initialisation, the update loop with its one outstanding request, pseudo-encodings, server
// messages, input events and options, and how a session ends.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "testing/rfbkit/engine_test_support.h"
#include "testing/support.h"
#include "viewer/core/RemoteViewerCore.h"

using namespace rfbtest;

namespace {

LogWriter g_log(nullptr);
// 32 bits per pixel with red, green and blue at shifts 16, 8 and 0, so a pixel value in these
// tests reads as 0x00RRGGBB.
const PixelFormat kFull = PixelFormat::fullColor();

// Runs a real engine over an in-memory pipe, with the test body acting as the server: it sends
// bytes, reads the client's messages, and looks at the callbacks gathered in events.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket = std::make_unique<SocketIPv4>(&channel);
    engine = std::make_unique<RemoteViewerCore>(&g_log);
  }
  void TearDown() override {
    // Closing comes first because it ends a read the engine may be waiting in. The engine then
    // goes before the socket, to which it was given a plain pointer.
    channel.closeStream();
    engine.reset();
    socket.reset();
  }

  // Starts the session and answers its initialisation; returns the first update request.
  ClientMessage Connect(int width = 64, int height = 48, const PixelFormat& format = kFull) {
    engine->startOverChannel(nullptr, &events, socket.get(), true, nullptr, nullptr);
    std::vector<uint8_t> hello;
    // Twelve bytes of version and one shared flag arrive before the server has sent anything; the
    // client does not wait for the server's version.
    EXPECT_TRUE(channel.serverRead(13, &hello));
    EXPECT_EQ(std::string(hello.begin(), hello.end()), std::string("RFB 003.008\n\x01", 13));
    channel.serverSend(ServerStart(width, height, format, "desk"));
    // Both opening messages are taken off the pipe here, so after Connect() the next message a
    // test reads is one it caused itself.
    ClientMessage encodings = ReadClientMessage(channel);
    EXPECT_EQ(encodings.type, 2);
    ClientMessage request = ReadClientMessage(channel);
    EXPECT_EQ(request.type, 3);
    return request;
  }

  PipeChannel channel;
  std::unique_ptr<SocketIPv4> socket;
  std::unique_ptr<RemoteViewerCore> engine;
  // The engine holds the address of this log. As the last member it is destroyed first, which
  // works because TearDown() has already ended the engine.
  EventLog events;
};

TEST_F(EngineTest, FixedHandshakeThenEncodingsAndAFullRequestForTheWholeScreen) {
  ClientMessage request = Connect(64, 48);
  EXPECT_FALSE(request.incremental());
  // The request is laid out as type, incremental flag, then x, y, width and height of two bytes
  // each, which puts the width at offset 6 and the height at 8.
  EXPECT_EQ(request.u16At(6), 64u);
  EXPECT_EQ(request.u16At(8), 48u);
  EXPECT_TRUE(events.waitFor("connected"));
  EXPECT_EQ(events.eventCount("channel"), 1u);
  EXPECT_EQ(std::wstring(engine->getRemoteDesktopName().getString()), L"desk");
  EXPECT_EQ(std::wstring(engine->getProtocolString().getString()), L"RFB 003.008\n");
}

TEST_F(EngineTest, DefaultEncodingListAndItsOptions) {
  engine->setJpegQuality(6);  // before the working phase: only the store changes
  engine->startOverChannel(nullptr, &events, socket.get(), false, nullptr, nullptr);
  std::vector<uint8_t> hello;
  ASSERT_TRUE(channel.serverRead(13, &hello));
  // The shared flag follows the twelve bytes of the version.
  EXPECT_EQ(hello[12], 0) << "not shared";
  channel.serverSend(ServerStart(8, 8, kFull, ""));
  ClientMessage encodings = ReadClientMessage(channel);
  ASSERT_EQ(encodings.type, 2);
  // Order is preference, so it is compared too. Tight (7) comes first and Raw (0) is the last real
  // encoding. JPEG quality 6 travels as -32 + 6 = -26, followed by the pseudo-encodings for
  // desktop size, last rectangle, pointer position and cursor shape.
  std::vector<int32_t> expected = {7, 1, 16, 5, 2, 0, -26, -223, -224, -232, -239};
  EXPECT_EQ(encodings.encodings(), expected);
  // Takes the first update request off the pipe. No update is ever sent in this test, so from here
  // on only encoding lists can follow.
  ReadClientMessageOfType(channel, 3);

  engine->setCompressionLevel(-1);  // none present: nothing is sent
  engine->setCompressionLevel(3);
  ClientMessage withLevel = ReadClientMessage(channel);
  ASSERT_EQ(withLevel.type, 2);
  // Compression level 3 is sent as -256 + 3 = -253, after all the other entries.
  EXPECT_EQ(withLevel.encodings().back(), -253);
  engine->setCompressionLevel(-1);
  EXPECT_EQ(ReadClientMessage(channel).encodings(), expected);
  // Drops just entry 1, CopyRect; the order of the rest stays the same.
  engine->allowCopyRect(false);
  EXPECT_EQ(ReadClientMessage(channel).encodings(),
            (std::vector<int32_t>{7, 16, 5, 2, 0, -26, -223, -224, -232, -239}));
  // Takes away two entries, the cursor shape (-239) and the pointer position (-232).
  engine->enableCursorShapeUpdates(false);
  EXPECT_EQ(ReadClientMessage(channel).encodings(), (std::vector<int32_t>{7, 16, 5, 2, 0, -26, -223, -224}));
  // Each change above produced exactly one message; a duplicate would still be waiting here.
  EXPECT_EQ(channel.pendingFromClient(), 0u);
}

TEST_F(EngineTest, UpdateIsDrawnReportedAndFollowedByOneIncrementalRequest) {
  Connect(16, 16);
  // The rectangle starts at (2, 3) and is 4 wide and 5 high, so it covers columns 2 to 5 and rows
  // 3 to 7. The pixels checked below are its two opposite corners and the first ones outside to
  // the right and below.
  std::vector<uint8_t> update = RawUpdate({{2, 3, 4, 5, 0x00112233}}, 4);
  channel.serverSend(update);
  ClientMessage next = ReadClientMessage(channel);
  ASSERT_EQ(next.type, 3);
  EXPECT_TRUE(next.incremental());
  std::vector<uint8_t> frame;
  auto pixel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, frame.data() + (y * 16 + x) * 4, 4);
    return v;
  };
  // The first report may still be the black screen of the new size.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return (frame = events.frame()).size() == 16u * 16 * 4 && pixel(2, 3) == 0x00112233u; }, 5s));
  EXPECT_EQ(pixel(5, 7), 0x00112233u);
  EXPECT_EQ(pixel(6, 3), 0u);
  EXPECT_EQ(pixel(2, 8), 0u);
  EXPECT_EQ(channel.pendingFromClient(), 0u) << "one request outstanding at a time";

  // A last-rectangle marker ends the update before its announced count.
  Bytes early;
  // The header announces five rectangles, but the first one is the marker (-224). An engine that
  // kept counting would take the following update for rectangle headers.
  early.u8(0).u8(0).u16(5).u16(0).u16(0).u16(0).u16(0).u32(static_cast<uint32_t>(-224));
  channel.serverSend(early.data);
  EXPECT_EQ(ReadClientMessage(channel).type, 3);
  channel.serverSend(RawUpdate({{0, 0, 1, 1, 7}}, 4));
  EXPECT_EQ(ReadClientMessage(channel).type, 3) << "the bytes after the marker were the next message";
  EXPECT_EQ(events.eventCount("ended"), 0u);
}

TEST_F(EngineTest, ServerMessagesBellCutTextAndColourMap) {
  Connect();
  // All messages go out in one piece, so each must be consumed to its exact length; one byte too
  // many or too few and the next type byte is read from the wrong place.
  Bytes b;
  b.u8(2);                                                      // bell
  // Two entries of three 16-bit values: the 12 bytes have to be read off the stream even though
  // the map is not used.
  b.u8(1).u8(0).u16(0).u16(2).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6);  // colour map, discarded
  b.u8(3).u8(0).u8(0).u8(0).u32(5).raw("hello", 5);             // cut text
  b.u8(3).u8(0).u8(0).u8(0).u32(0);                             // empty cut text
  channel.serverSend(b.data);
  ASSERT_TRUE(events.waitFor("cut"));
  // The first text alone satisfies the wait for "cut", so this waits for the second. The bell came
  // earlier in the stream and is settled by then.
  ASSERT_TRUE(testing_support::WaitFor([&] { return events.texts().size() == 2; }, 5s));
  EXPECT_EQ(events.eventCount("bell"), 1u);
  EXPECT_EQ(events.texts(), (std::vector<std::wstring>{L"hello", L""}));
  EXPECT_EQ(events.eventCount("ended"), 0u);
}

TEST_F(EngineTest, InputEventsOnTheWire) {
  // Had this key been sent, its bytes would have upset the handshake that Connect() checks.
  engine->sendKeyEvent(true, 0x61);  // before the session: dropped
  Connect();
  engine->sendKeyEvent(true, 0xFF0D);
  engine->sendPointerEvent(0x05, 300, 2);
  StringStorage text(L"clip");
  engine->sendCutTextEvent(&text);
  StringStorage empty(L"");
  engine->sendCutTextEvent(&empty);
  // Type 4, the down flag, two bytes of padding, then the key symbol as four bytes, highest first.
  EXPECT_EQ(ReadClientMessage(channel).bytes, (std::vector<uint8_t>{4, 1, 0, 0, 0, 0, 0xFF, 0x0D}));
  // The x position 300 is split into 1 * 256 + 44.
  EXPECT_EQ(ReadClientMessage(channel).bytes, (std::vector<uint8_t>{5, 5, 1, 44, 0, 2}));
  EXPECT_EQ(ReadClientMessage(channel).bytes, (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 4, 'c', 'l', 'i', 'p'}));
  // An empty text still goes out as a message with length 0, which lets the server's clipboard be
  // emptied.
  EXPECT_EQ(ReadClientMessage(channel).bytes, (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EngineTest, PixelFormatChangeGoesWithTheNextRequestOnlyWhenItDiffers) {
  Connect(8, 8);
  engine->setPixelFormat(&kFull);  // the format in use: nothing is sent
  channel.serverSend(RawUpdate({{0, 0, 1, 1, 1}}, 4));
  ClientMessage request = ReadClientMessage(channel);
  ASSERT_EQ(request.type, 3);
  EXPECT_TRUE(request.incremental());

  PixelFormat eight = PixelFormat::eightBit();
  engine->setPixelFormat(&eight);
  // This update answers a request made before the change, so it still has four bytes per pixel.
  // The new format may take effect only after it has been read.
  channel.serverSend(RawUpdate({{0, 0, 1, 1, 1}}, 4));
  ClientMessage setFormat = ReadClientMessage(channel);
  ASSERT_EQ(setFormat.type, 0);
  // Three padding bytes follow the message type, so the format begins at offset 4 with its bits
  // per pixel.
  EXPECT_EQ(setFormat.bytes[4], 8);
  ClientMessage full = ReadClientMessage(channel);
  ASSERT_EQ(full.type, 3);
  EXPECT_FALSE(full.incremental()) << "the screen is asked for again in the new format";
  // Updates now come in one byte per pixel.
  channel.serverSend(RawUpdate({{0, 0, 8, 8, 0xFF}}, 1));
  // An engine still reading four bytes per pixel would wait for 256 bytes, find 64, and send no
  // request.
  EXPECT_EQ(ReadClientMessage(channel).type, 3);
  EXPECT_EQ(events.eventCount("ended"), 0u);
}

TEST_F(EngineTest, FrozenUpdatesSendNoRequestUntilUnfrozen) {
  Connect();
  engine->setFreezeUpdates(true);
  channel.serverSend(RawUpdate({{0, 0, 1, 1, 1}}, 4));
  // Freezing holds back the next request, not the drawing: the update already asked for is still
  // reported.
  ASSERT_TRUE(events.waitForUpdates(1));
  // Type 0xFF is what the reader returns when no message came within the 200 ms.
  EXPECT_EQ(ReadClientMessage(channel, 200ms).type, 0xFF);
  // Unfreezing sends the request that was held back. It is incremental because no update was
  // missed, just not asked for.
  engine->setFreezeUpdates(false);
  ClientMessage request = ReadClientMessage(channel);
  ASSERT_EQ(request.type, 3);
  EXPECT_TRUE(request.incremental());
  engine->setFreezeUpdates(false);  // no change: nothing sent
  engine->refreshFrameBuffer();
  channel.serverSend(RawUpdate({{0, 0, 1, 1, 1}}, 4));
  // This also proves that the repeated unfreeze sent nothing, as its incremental request would
  // have been read here first.
  EXPECT_FALSE(ReadClientMessage(channel).incremental()) << "a refresh asks for the whole screen";
}

TEST_F(EngineTest, PseudoEncodingsCursorPointerAndDesktopSize) {
  Connect(16, 16);
  Bytes b;
  // Three pseudo-rectangles share one update. Each uses its header differently, and the engine
  // must know how many bytes, if any, follow it.
  b.u8(0).u8(0).u16(3);
  b.u16(1).u16(1).u16(2).u16(2).u32(static_cast<uint32_t>(-239));  // cursor 2x2 with hot spot (1, 1)
  for (int i = 0; i < 4; ++i) b.pixel(0xFFFFFF, 4);
  // The mask has one bit per pixel and each row is padded to a whole byte, so two opaque pixels
  // are the top two bits, 0xC0.
  b.u8(0xC0).u8(0xC0);
  // The pointer position is carried in x and y alone, with no data behind it; the desktop size
  // that follows is in width and height.
  b.u16(5).u16(6).u16(0).u16(0).u32(static_cast<uint32_t>(-232));
  b.u16(0).u16(0).u16(40).u16(30).u32(static_cast<uint32_t>(-223));
  channel.serverSend(b.data);
  ClientMessage request = ReadClientMessage(channel);
  ASSERT_EQ(request.type, 3);
  EXPECT_FALSE(request.incremental()) << "a new size is asked for whole";
  EXPECT_EQ(request.u16At(6), 40u);
  EXPECT_EQ(request.u16At(8), 30u);
  EXPECT_TRUE(events.waitFor("resized"));
  // A rectangle of the new size is inside the buffer now.
  channel.serverSend(RawUpdate({{30, 20, 10, 10, 3}}, 4));
  // The rectangle ends exactly at 30 + 10 = 40 and 20 + 10 = 30. In the old 16 x 16 buffer it
  // would have failed the session.
  EXPECT_EQ(ReadClientMessage(channel).type, 3);
  EXPECT_EQ(events.eventCount("ended"), 0u);
}

// One server message that must end the session. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits or underscores.
struct BadUpdate {
  const char* name;
  std::vector<uint8_t> bytes;
  // Compared as a whole, numbers included. The extension message, for example, has its four bytes
  // FC 00 01 1A read as one number, 4227858714.
  const wchar_t* text;
};

class EngineBadInput : public EngineTest, public ::testing::WithParamInterface<BadUpdate> {};

TEST_P(EngineBadInput, FailsTheSessionWithItsText) {
  Connect(16, 16);
  channel.serverSend(GetParam().bytes);
  ASSERT_TRUE(events.waitFor("ended"));
  // Exactly one ending is reported, and as a failure; "finished" must not come in addition.
  EXPECT_EQ(events.eventCount("failed"), 1u);
  EXPECT_EQ(events.eventCount("finished"), 0u);
  EXPECT_EQ(events.endText(), GetParam().text);
  // The stream is closed by the engine itself, so the customer's side sees the session end.
  EXPECT_GE(channel.closeCalls, 1);
}

// Builds an update with a single rectangle. The body may stay empty where the header alone is
// wrong, since the engine must reject it before waiting for data.
std::vector<uint8_t> OneRect(int x, int y, int w, int h, int32_t type, std::vector<uint8_t> body = {}) {
  Bytes b;
  b.u8(0).u8(0).u16(1).u16(x).u16(y).u16(w).u16(h).u32(static_cast<uint32_t>(type));
  b.data.insert(b.data.end(), body.begin(), body.end());
  return b.data;
}

// Sends the header without any entries, so the range has to be checked before they are read. From
// 65000, a count of 537 reaches 65000 + 537 - 1 = 65536, one past the last index, 65535.
std::vector<uint8_t> ColourMap(uint16_t first, uint16_t count) {
  Bytes b;
  b.u8(1).u8(0).u16(first).u16(count);
  return b.data;
}

// A copy-filter rectangle of stream 0 whose zlib data ends its stream, as no server's does.
std::vector<uint8_t> FinishedTightData(size_t size) {
  // Called with 48, the size of a 4 x 4 rectangle at the three bytes per pixel that Tight uses for
  // 24-bit colour, so the length is right and the ended stream is the one thing wrong.
  std::vector<uint8_t> pixels(size, 0x11);
  uLongf length = compressBound(size);
  std::vector<uint8_t> packed(length);
  // compress() finishes its stream, whereas a Tight server flushes and keeps the stream open
  // across rectangles. It also changes length from the upper bound to the real size.
  compress(packed.data(), &length, pixels.data(), size);
  std::vector<uint8_t> body = {0x00, static_cast<uint8_t>(length)};  // length < 128: one byte
  body.insert(body.end(), packed.begin(), packed.begin() + length);
  return body;
}

// The largest compact length, 22 bits.

INSTANTIATE_TEST_SUITE_P(
    Updates, EngineBadInput,
    ::testing::Values(
        BadUpdate{"PastTheRight", OneRect(10, 0, 7, 1, 0), L"Error in protocol: incorrect size of rectangle"},
        BadUpdate{"PastTheBottom", OneRect(0, 16, 1, 1, 5), L"Error in protocol: incorrect size of rectangle"},
        BadUpdate{"Zlib", OneRect(0, 0, 1, 1, 6), L"unknown Encoding: 6"},
        BadUpdate{"CoRre", OneRect(0, 0, 1, 1, 4), L"unknown Encoding: 4"},
        BadUpdate{"Unknown", OneRect(0, 0, 1, 1, 12345), L"unknown Encoding: 12345"},
        BadUpdate{"UnknownPseudo", OneRect(0, 0, 1, 1, -300), L"Pseudo encoding -300 is not supported"},
        BadUpdate{"UnknownMessage", {7, 0, 0, 0}, L"Server to client message: 7 is not supported"},
        BadUpdate{"UnknownExtensionMessage", {0xFC, 0x00, 0x01, 0x1A},
                  L"Server to client message: 4227858714 is not supported"},
        BadUpdate{"ColourMapPastTheEnd", ColourMap(65000, 537),
                  L"Error in protocol: colour map entries 65000 to 65536 are past the map of 65536"},
        BadUpdate{"RreCountPastThePixels", OneRect(0, 0, 2, 2, 2, {0, 0, 0, 5}),
                  L"Error in protocol: 5 subrectangles in a rectangle of 4 pixels (rre-decoder)"},
        BadUpdate{"TightUnknownFilter", OneRect(0, 0, 4, 4, 7, {0x40, 3}), L"Error in tight-decoder: unknown filter 3"},
        BadUpdate{"TightDataLongerThanNeeded", OneRect(0, 0, 4, 4, 7, {0x00, 0xFF, 0xFF, 0xFF}),
                  L"Error in protocol: 4194303 compressed bytes for a rectangle of at most 1072 (tight-decoder)"},
        BadUpdate{"TightPictureLongerThanNeeded", OneRect(0, 0, 4, 4, 7, {0x90, 0xFF, 0xFF, 0xFF}),
                  L"Error in protocol: 4194303 compressed bytes for a rectangle of at most 65584 (tight-decoder)"},
        BadUpdate{"TightStreamEnded", OneRect(0, 0, 4, 4, 7, FinishedTightData(48)),
                  L"ZLib stream end (tight-decoder)"},
        BadUpdate{"HugeDesktop", OneRect(0, 0, 65535, 65535, -223),
                  L"Failed to set property frame buffer. Dimension: (65535, 65535), Pixel format: [bits-per-pixel: "
                  L"32, depth: 24, big-endian-flag: 0, true-color-flag: is set, red-max: 255, green-max: 255, "
                  L"blue-max: 255, red-shift: 16, green-shift: 8, blue-shift: 0]"},
        BadUpdate{"EmptyDesktop", OneRect(0, 0, 0, 10, -223),
                  L"Failed to set property frame buffer. Dimension: (0, 10), Pixel format: [bits-per-pixel: "
                  L"32, depth: 24, big-endian-flag: 0, true-color-flag: is set, red-max: 255, green-max: 255, "
                  L"blue-max: 255, red-shift: 16, green-shift: 8, blue-shift: 0]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ClosingTheStreamEndsTheSessionWithTheStreamText) {
  Connect();
  channel.closeStream();
  ASSERT_TRUE(events.waitFor("ended"));
  // Losing the stream counts as a failure, not as a normal finish.
  EXPECT_EQ(events.eventCount("failed"), 1u);
  // A read that was waiting, or the next one.
  EXPECT_TRUE(events.endText() == L"网络连接已断开或被异常关闭" || events.endText() == L"网络连接被关闭")
      << std::string(events.endText().begin(), events.endText().end());
}

TEST_F(EngineTest, ServerInitThatCannotBeHeldFailsTheSession) {
  engine->startOverChannel(nullptr, &events, socket.get(), true, nullptr, nullptr);
  // Three bytes per pixel is a layout the frame buffer does not accept, so the session fails
  // during initialisation, before any update.
  PixelFormat odd(24, 24, 255, 255, 255, 16, 8, 0, false);
  channel.serverSend(ServerInit(8, 8, odd, ""));
  ASSERT_TRUE(events.waitFor("ended"));
  // Only the start of the text is looked for, because the dimension and the whole pixel format
  // follow it.
  EXPECT_NE(events.endText().find(L"Failed to set property frame buffer"), std::wstring::npos);
}

TEST_F(EngineTest, DesktopNameBeyondTheLimitFailsTheSession) {
  engine->startOverChannel(nullptr, &events, socket.get(), true, nullptr, nullptr);
  Bytes b;
  b.raw(ServerInit(8, 8, kFull, ""));
  // With an empty name the message ends in a four-byte length of zero. That is cut off and
  // replaced with one more than the limit, 65536 + 1 = 65537.
  b.data.resize(b.data.size() - 4);
  b.u32(RemoteViewerCore::kMaxDesktopNameBytes + 1);
  // None of the announced name bytes are sent, so the limit must be checked before reading;
  // otherwise the engine would wait and "ended" would not come.
  channel.serverSend(b.data);
  ASSERT_TRUE(events.waitFor("ended"));
  EXPECT_EQ(events.endText(), L"Error in protocol: desktop name of 65537 bytes");
}

TEST(EngineStart, SecondStartAndUnboundConnection) {
  EventLog events;
  RemoteViewerCore engine(&g_log);
  // Nothing was bound, yet start() itself does not throw: the error arrives through the event log
  // as the end of the session.
  engine.start(&events, true);
  ASSERT_TRUE(events.waitFor("ended"));
  EXPECT_EQ(events.endText(), L"Connection parameters (host, port, socket, gates) is empty.");
  try {
    // A second start is refused by an exception to the caller, even though the first session is
    // already over. An engine object serves one session.
    engine.start(&events, true);
    ADD_FAILURE() << "second start accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"Remote viewer core is already started");
  }
}

TEST(EngineStart, HostConnectionHasNoSocketOfItsOwnAndFailsAsClosed) {
  EventLog events;
  RemoteViewerCore engine(&g_log);
  StringStorage host(L"127.0.0.1");
  engine.bindHost(&host, 5900);
  engine.start(&events, true);
  ASSERT_TRUE(events.waitFor("ended"));
  // The same text as one of the two accepted when a stream is closed, so a caller cannot tell this
  // case from a lost connection by the text.
  EXPECT_EQ(events.endText(), L"网络连接被关闭");
}

}  // namespace
