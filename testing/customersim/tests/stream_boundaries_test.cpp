// Where the customer's program finds the end of each message in both directions of a remote
// view: a reply put in a message's middle would break the agent's session, a request mistaken for
// RFB would reach the server.
#include <gtest/gtest.h>

#include <cstring>

#include "testing/customersim/ClientMessageSplitter.h"
#include "testing/customersim/ServerStreamReader.h"
#include "testing/rfbkit/rfb_test_support.h"

namespace {

using customersim::Measure;
using rfbtest::Bytes;

// Serves a byte vector as the server's stream. The position is public so that a test can compare
// where the reader stopped with the message's length.
class MemorySource : public customersim::ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  bool read(void* bytes, size_t n) override {
    // A short read fails whole and leaves the position alone. The position never passes the size,
    // so the subtraction cannot wrap.
    if (m_bytes.size() - at < n) return false;
    std::memcpy(bytes, m_bytes.data() + at, n);
    at += n;
    return true;
  }
  size_t at = 0;

 private:
  std::vector<uint8_t> m_bytes;
};

// The 12-byte rectangle header: a fixed position 1,2, the size, then the encoding. Negative
// pseudo-encodings travel as two's complement, so -239 is sent as 0xFFFFFF11.
Bytes Rect(int width, int height, int32_t encoding) {
  Bytes b;
  b.u16(1).u16(2).u16(static_cast<uint32_t>(width)).u16(static_cast<uint32_t>(height))
      .u32(static_cast<uint32_t>(encoding));
  return b;
}

// A count of 0 means the real number of rectangles. Another value overrides it, as 0xFFFF does for
// an update that a LastRect rectangle ends early.
Bytes Update(const std::vector<Bytes>& rects, uint32_t count = 0) {
  Bytes b;
  b.u8(0).u8(0).u16(count ? count : static_cast<uint32_t>(rects.size()));
  for (const Bytes& r : rects) b.raw(r.data);
  return b;
}

// Works on a copy, so the caller's bytes grow only if the result is assigned back. The filler's
// value is irrelevant where only lengths are measured.
Bytes Filled(Bytes b, size_t n, uint8_t value = 0xAB) {
  b.data.insert(b.data.end(), n, value);
  return b;
}

struct ServerCase {
  const char* name;
  bool eightBit;  // the agent asked for 8-bit pixels before the update
  Bytes message;
};

// Each message is followed by a bell; the reader must stop exactly before it.
class ServerMessages : public ::testing::TestWithParam<ServerCase> {};

// Checks the position twice. Reading too far would swallow the one-byte bell, and stopping short
// would start the second read inside the first message.
TEST_P(ServerMessages, EndWhereTheirEncodingSays) {
  const ServerCase& c = GetParam();
  Bytes stream = c.message;
  stream.u8(2);
  MemorySource source(stream.data);
  customersim::ServerStreamReader reader(&source);
  // No ServerInit is read here, so the other cases rest on the reader's default format, whose Raw
  // pixels take 4 bytes. This format takes one byte a pixel: 3 + 3 + 2 bits.
  if (c.eightBit) {
    customersim::ServerPixelFormat eight;
    eight.bitsPerPixel = 8;
    eight.depth = 8;
    eight.redMax = 7;
    eight.greenMax = 7;
    eight.blueMax = 3;
    reader.setPixelFormat(eight);
  }
  ASSERT_TRUE(reader.readMessage()) << reader.error();
  EXPECT_EQ(source.at, c.message.data.size());
  ASSERT_TRUE(reader.readMessage()) << "the bell after it";
  EXPECT_EQ(source.at, stream.data.size());
}

Bytes TightBasicPalette() {
  // Explicit palette filter, 4 colours of 3 bytes, 8x8 indexes of one byte: 64 bytes compressed to 5.
  Bytes r = Rect(8, 8, 7);
  // 0x40 announces an explicit filter, 1 is the palette, and 3 is the number of colours less one,
  // hence 4 * 3 = 12 palette bytes. The 64 index bytes reach the twelve-byte threshold, so a
  // length precedes the compressed data.
  r.u8(0x40).u8(1).u8(3);
  r = Filled(r, 12);
  r.u8(5);
  return Filled(r, 5);
}

const ServerCase kServerCases[] = {
    {"Raw32", false, Update({Filled(Rect(3, 2, 0), 3 * 2 * 4)})},
    {"Raw8", true, Update({Filled(Rect(3, 2, 0), 3 * 2)})},
    {"CopyRect", false, Update({Filled(Rect(5, 5, 1), 4)})},
    {"Rre", false, [] {
       Bytes r = Rect(9, 9, 2);
       // Two subrectangles follow a background pixel. Each is a 4-byte pixel and four 16-bit
       // numbers, which makes 4 + 2 * 12 = 28 bytes after the count.
       r.u32(2);
       return Update({Filled(r, 4 + 2 * (4 + 8))});
     }()},
    // Tiles of 16 across a 20x17 rectangle: raw, then background and coloured subrects, then a
    // tile with only a foreground and plain subrects, then one that repeats the background.
    {"Hextile", false, [] {
       // The rectangle splits into four tiles, row by row: 16x16, 4x16, 16x1 and 4x1. Each starts
       // with a byte of flags that decides what follows.
       Bytes r = Rect(20, 17, 5);
       r.u8(1);
       r = Filled(r, 16 * 16 * 4);
       // Background (2), subrects (8), each with its own colour (16): one pixel, the count 2, then
       // 4 + 2 bytes for each.
       r.u8(2 | 8 | 16);
       r = Filled(r, 4);
       r.u8(2);
       r = Filled(r, 2 * (4 + 2));
       // Foreground (4) and subrects (8) without colours: one pixel, the count 3, then just 2
       // bytes for each.
       r.u8(4 | 8).u8(0x11).u8(0x11).u8(0x11).u8(0x11).u8(3);
       r = Filled(r, 3 * 2);
       r.u8(0);
       return Update({r});
     }()},
    {"TightFillCompactPixel", false, [] {
       Bytes r = Rect(30, 30, 7);
       // A fill carries a single pixel whatever the rectangle's size. With the default format it
       // is packed into 3 bytes, not the 4 of Raw.
       r.u8(0x80).u8(1).u8(2).u8(3);
       return Update({r});
     }()},
    {"TightFillEightBit", true, [] {
       Bytes r = Rect(30, 30, 7);
       r.u8(0x80).u8(1);
       return Update({r});
     }()},
    {"TightJpegTwoByteLength", false, [] {
       Bytes r = Rect(64, 64, 7);
       r.u8(0x90).u8(0x80 | 0x2C).u8(0x01);  // 0x2C + (1 << 7) = 172
       return Update({Filled(r, 172)});
     }()},
    {"TightCopyUncompressedBelowTwelve", false, [] {
       Bytes r = Rect(3, 1, 7);
       // 3 pixels of 3 bytes make 9, under the threshold of twelve, so the data follows without a
       // length.
       r.u8(0x00);
       return Update({Filled(r, 9)});
     }()},
    {"TightGradientThreeByteLength", false, [] {
       Bytes r = Rect(200, 200, 7);
       // 200 * 200 * 3 bytes is far above twelve, so a length is present. Its first two bytes give
       // 7 bits each, lowest first, and a set top bit says that another byte follows.
       r.u8(0x40 | 0x10).u8(2).u8(0xFF).u8(0xFF).u8(0x01);  // 0x7F + (0x7F << 7) + (1 << 14) = 32767
       return Update({Filled(r, 32767)});
     }()},
    {"TightTwoColourPaletteIsBits", false, [] {
       Bytes r = Rect(9, 1, 7);
       // The second 1 is the colour count less one. Two colours need one bit a pixel, and each row
       // is padded to a whole byte.
       r.u8(0x40).u8(1).u8(1);
       r = Filled(r, 2 * 3);
       return Update({Filled(r, 2)});  // (9 + 7) / 8 bytes of one row, below twelve: not compressed
     }()},
    {"TightPalette", false, Update({TightBasicPalette()})},
    {"Zrle", false, [] {
       Bytes r = Rect(64, 64, 16);
       // ZRLE data states its own length, so the rectangle's size plays no part in finding the
       // end.
       r.u32(300);
       return Update({Filled(r, 300)});
     }()},
    {"CursorShape", false, Update({Filled(Rect(10, 3, -239), 10 * 3 * 4 + 2 * 3)})},
    {"PseudoRectanglesAndLastRect", false,
     Update({Rect(0, 0, -232), Rect(640, 480, -223), Filled(Rect(1, 1, 0), 4), Rect(0, 0, -224)}, 0xFFFF)},
    {"ColourMap", false, [] {
       Bytes b;
       // First colour 0, then two colours of three 16-bit values: 2 * 6 = 12 bytes.
       b.u8(1).u8(0).u16(0).u16(2);
       return Filled(b, 12);
     }()},
    {"CutText", false, [] {
       Bytes b;
       b.u8(3).u8(0).u8(0).u8(0).u32(5).raw("hello", 5);
       return b;
     }()},
};

INSTANTIATE_TEST_SUITE_P(StreamBoundaries, ServerMessages, ::testing::ValuesIn(kServerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pixel format comes from ServerInit here: 16 bits, so the 2x2 Raw update holds 8 bytes. A
// reader that kept 4-byte pixels would want 16 and fail at the end of the stream.
TEST(StreamBoundaries, ServerInitSetsTheFormatOfTheFirstUpdate) {
  Bytes b;
  b.u16(4).u16(4).u8(16).u8(16).u8(0).u8(1).u16(31).u16(63).u16(31).u8(11).u8(5).u8(0).u8(0).u8(0).u8(0);
  b.u32(3).raw("abc", 3);
  const size_t init = b.data.size();
  Bytes update = Update({Filled(Rect(2, 2, 0), 2 * 2 * 2)});
  b.raw(update.data);
  MemorySource source(b.data);
  customersim::ServerStreamReader reader(&source);
  ASSERT_TRUE(reader.readServerInit());
  EXPECT_EQ(source.at, init);
  ASSERT_TRUE(reader.readMessage()) << reader.error();
  EXPECT_EQ(source.at, b.data.size());
}

// The reader has to stop with a reason instead of guessing a length, since a wrong guess would
// misplace every later boundary. The last case is a truncated stream: 4x4 Raw pixels need 64 bytes
// and only 10 are there.
TEST(StreamBoundaries, WhatHasNoKnownLengthIsRefusedWithItsReason) {
  const std::pair<Bytes, const char*> kCases[] = {
      {Update({Rect(4, 4, 6)}), "rectangle encoding 6 has no known length"},
      {[] {
         Bytes b;
         b.u8(150);
         return b;
       }(),
       "server message type 150 has no known length"},
      {[] {
         Bytes r = Rect(4, 4, 7);
         r.u8(0xA0);
         return Update({r});
       }(),
       "Tight rectangle of kind 10 has no known length"},
      {[] {
         Bytes r = Rect(4, 4, 7);
         r.u8(0x40).u8(3);
         return Update({r});
       }(),
       "Tight filter 3 has no known length"},
      {Update({Filled(Rect(4, 4, 0), 10)}), "the server's stream ended"},
  };
  for (const auto& [bytes, reason] : kCases) {
    MemorySource source(bytes.data);
    customersim::ServerStreamReader reader(&source);
    EXPECT_FALSE(reader.readMessage());
    EXPECT_EQ(reader.error(), reason);
  }
}

TEST(StreamBoundaries, ClientMessagesAndRequestsAreMeasuredWhole) {
  // The length field counts the closing zero byte as well: "/f" is sent with length 3.
  auto text = [](Bytes b, const std::string& t) {
    b.u32(static_cast<uint32_t>(t.size() + 1)).raw(t.data(), t.size()).u8(0);
    return b;
  };
  // For an RFB message the code is its one-byte type; for a file-transfer request it is the whole
  // 32-bit number beginning with 0xFC.
  struct Case {
    Bytes bytes;
    bool fileTransfer;
    uint32_t code;
  };
  const Case kCases[] = {
      {Filled(Bytes().u8(0), 19), false, 0},
      {Bytes().u8(2).u8(0).u16(2).u32(7).u32(0), false, 2},
      {Filled(Bytes().u8(3), 9), false, 3},
      {Filled(Bytes().u8(4), 7), false, 4},
      {Filled(Bytes().u8(5), 5), false, 5},
      {Bytes().u8(6).u8(0).u8(0).u8(0).u32(2).u8('h').u8('i'), false, 6},
      {text(Bytes().u32(0xFC000102).u8(1), "/a b"), true, 0xFC000102},
      {text(Bytes().u32(0xFC000106), "/f").u8(1).u32(0).u32(9), true, 0xFC000106},
      {Bytes().u32(0xFC000108).u8(0).u32(3).u32(3).u8(1).u8(2).u8(3), true, 0xFC000108},
      {Bytes().u32(0xFC00010A).u16(0).u32(0).u32(1), true, 0xFC00010A},
      {Bytes().u32(0xFC00010E).u8(0).u32(8192), true, 0xFC00010E},
      {text(text(Bytes().u32(0xFC000115), "/old"), "/new"), true, 0xFC000115},
      {Bytes().u32(0xFC000100), true, 0xFC000100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    Bytes stream = c.bytes;
    // The extra byte must stay outside the measured length.
    stream.u8(3);  // the next message begins
    customersim::ClientMessage message;
    std::string error;
    ASSERT_EQ(customersim::MeasureClientMessage(stream.data.data(), stream.data.size(), &message, &error),
              Measure::kWhole)
        << error;
    EXPECT_EQ(message.length, c.bytes.data.size());
    EXPECT_EQ(message.fileTransfer, c.fileTransfer);
    EXPECT_EQ(message.code, c.code);
    // Each proper prefix, the empty one included, has to ask for more bytes instead of failing,
    // because a message can arrive split at any point.
    for (size_t cut = 0; cut < c.bytes.data.size(); ++cut) {
      EXPECT_EQ(customersim::MeasureClientMessage(c.bytes.data.data(), cut, &message, &error), Measure::kNeedMore)
          << "cut at " << cut;
    }
  }
}

// Oversized lengths are refused from the header alone, with none of the announced bytes present.
// Answering kNeedMore would leave the caller waiting for up to 4 GB. One byte above
// kMaxRequestField is already too many.
TEST(StreamBoundaries, ClientBytesThatCannotBeMeasuredAreRefused) {
  const std::pair<Bytes, const char*> kCases[] = {
      {Bytes().u8(9), "client message type 9 is not known"},
      {Bytes().u32(0xFC000120), "file-transfer request FC000120 is not known"},
      {Bytes().u32(0xFC000113).u32(customersim::kMaxRequestField + 1), "file-transfer request FC000113 carries 1048577 bytes"},
      {Bytes().u32(0xFC000108).u8(0).u32(0xFFFFFFFF).u32(0), "file-transfer request FC000108 carries 4294967295 bytes"},
      {Bytes().u8(6).u8(0).u8(0).u8(0).u32(0xFFFFFFFF), "a clipboard text of 4294967295 bytes"},
  };
  for (const auto& [bytes, reason] : kCases) {
    customersim::ClientMessage message;
    std::string error;
    EXPECT_EQ(customersim::MeasureClientMessage(bytes.data.data(), bytes.data.size(), &message, &error), Measure::kBad);
    EXPECT_EQ(error, reason);
  }
}

}  // namespace
