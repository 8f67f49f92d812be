// The decoder store and the simple decoders (Raw, CopyRect, RRE, Hextile) on hand-made server data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "testing/rfbkit/rfb_test_support.h"
#include "viewer/core/CompressionLevel.h"
#include "viewer/core/CopyRectDecoder.h"
#include "viewer/core/DecoderStore.h"
#include "viewer/core/DesktopSizeDecoder.h"
#include "viewer/core/Exception.h"
#include "viewer/core/HexTileDecoder.h"
#include "viewer/core/JpegQualityLevel.h"
#include "viewer/core/LastRectDecoder.h"
#include "viewer/core/PointerPosDecoder.h"
#include "viewer/core/RichCursorDecoder.h"
#include "viewer/core/RreDecoder.h"

using rfbtest::ByteGate;
using rfbtest::Bytes;
using rfbtest::MakeFrameBuffer;
using rfbtest::PixelAt;

namespace {

// One log without a target, shared by all decoders and stores of these tests.
LogWriter g_log(nullptr);

// Stands for a decoder of another encoding where only its code matters.
class CodeOnly : public Decoder {
 public:
  explicit CodeOnly(int32_t code) : Decoder(&g_log), m_code(code) {}
  int32_t encodingCode() const override { return m_code; }

 private:
  int32_t m_code;
};

// A store with the usual set of decoders, each with its priority: the higher the number, the
// earlier its code stands in the encoding list. Pseudo-encodings get -1 and so come after Raw with
// its 0.
std::unique_ptr<DecoderStore> DefaultStore() {
  auto store = std::make_unique<DecoderStore>(&g_log);
  store->registerDecoder(new Decoder(&g_log), 0);
  store->registerDecoder(new CopyRectDecoder(&g_log), 10);
  store->registerDecoder(new RreDecoder(&g_log), 1);
  store->registerDecoder(new HexTileDecoder(&g_log), 4);
  store->registerDecoder(new CodeOnly(Decoder::kTight), 9);
  store->registerDecoder(new CodeOnly(Decoder::kZrle), 9);
  store->registerDecoder(new DesktopSizeDecoder(&g_log), -1);
  store->registerDecoder(new LastRectDecoder(&g_log), -1);
  store->registerDecoder(new PointerPosDecoder(&g_log), -1);
  store->registerDecoder(new RichCursorDecoder(&g_log), -1);
  store->registerDecoder(new JpegQualityLevel(&g_log, 6), -1);
  return store;
}

TEST(DecoderStore, EncodingListOrder) {
  // The preferred code goes first, even before CopyRect (1), and the rest follow by priority.
  // Equal priorities run from the higher code to the lower: 16 before 7, and -26 before -223,
  // whatever the order of registration. A preferred code without a decoder, such as 99, changes
  // nothing.
  struct Case {
    int32_t preferred;
    bool copyRect;
    std::vector<int32_t> list;
  };
  const Case cases[] = {
      {7, true, {7, 1, 16, 5, 2, 0, -26, -223, -224, -232, -239}},
      {7, false, {7, 16, 5, 2, 0, -26, -223, -224, -232, -239}},
      {1, false, {1, 16, 7, 5, 2, 0, -26, -223, -224, -232, -239}},
      {16, true, {16, 1, 7, 5, 2, 0, -26, -223, -224, -232, -239}},
      {99, true, {1, 16, 7, 5, 2, 0, -26, -223, -224, -232, -239}},
  };
  for (const auto& c : cases) {
    auto store = DefaultStore();
    store->setPreferredEncoding(c.preferred);
    store->allowCopyRect(c.copyRect);
    EXPECT_EQ(store->encodingList(), c.list) << c.preferred << " " << c.copyRect;
  }
  auto store = DefaultStore();
  store->registerDecoder(new CompressionLevel(&g_log, 2), -1);
  // Level 2 has the code -256 + 2 = -254, the lowest of the -1 group and therefore the last.
  EXPECT_EQ(store->encodingList().back(), -254);
  EXPECT_TRUE(store->unregisterDecoder(-254));
  EXPECT_FALSE(store->unregisterDecoder(-254));

  DecoderStore empty(&g_log);
  // Raw (0) is offered even when nothing is registered.
  EXPECT_EQ(empty.encodingList(), std::vector<int32_t>{0});
}

TEST(DecoderStore, SecondDecoderOfACodeIsRefusedAndTheFirstKept) {
  auto store = DefaultStore();
  Decoder* first = store->findDecoder(5);
  // The code alone decides; a different priority does not make the second decoder acceptable.
  EXPECT_FALSE(store->registerDecoder(new HexTileDecoder(&g_log), 3));
  EXPECT_EQ(store->findDecoder(5), first);
  EXPECT_EQ(store->findDecoder(12345), nullptr);
  EXPECT_TRUE(store->findDecoder(-239)->isPseudoEncoding());
  EXPECT_FALSE(store->findDecoder(16)->isPseudoEncoding());
}

TEST(PseudoEncodings, LevelsOutsideZeroToNineAreRefused) {
  // The code is a base plus the level: -32 + 9 = -23 for JPEG quality and -256 + 9 = -247 for
  // compression.
  EXPECT_EQ(JpegQualityLevel::codeOf(0), -32);
  EXPECT_EQ(JpegQualityLevel::codeOf(9), -23);
  EXPECT_EQ(CompressionLevel::codeOf(9), -247);
  try {
    JpegQualityLevel::codeOf(10);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"Quality of jpeg \"10\" is not valid");
  }
  try {
    CompressionLevel::codeOf(-1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"Compression level \"-1\" is not valid");
  }
}

TEST(RawDecoder, ReadsRowsStraightIntoTheRectangle) {
  auto fb = MakeFrameBuffer(4, 3, PixelFormat::eightBit());
  ByteGate in(Bytes().u8(1).u8(2).u8(3).u8(4).data);
  Decoder raw(&g_log);
  // Right and bottom are exclusive, so this is a 2 x 2 area whose four bytes fill it row by row.
  Rect r(1, 1, 3, 3);
  raw.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 1u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 1), 2u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 2), 3u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 2), 4u);
  EXPECT_EQ(PixelAt(fb.get(), 0, 1), 0u);
  EXPECT_EQ(in.left(), 0u);

  // Rows as wide as the frame buffer are read in one piece, from the rectangle's top row on.
  ByteGate wide(Bytes().u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).data);
  // The rectangle needs 4 x 2 = 8 bytes of the nine. The ninth must stay in the gate, since in a
  // session it would belong to the next message.
  Rect full(0, 1, 4, 3);
  raw.decode(wide.gate(), fb.get(), &full);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PixelAt(fb.get(), i % 4, 1 + i / 4), uint32_t(i + 1)) << i;
  EXPECT_EQ(PixelAt(fb.get(), 3, 0), 0u);
  EXPECT_EQ(wide.left(), 1u);
}

TEST(CopyRectDecoder, MovesAnOverlappingAreaOfTheSameBuffer) {
  auto fb = MakeFrameBuffer(4, 4, PixelFormat::eightBit());
  // Each pixel holds its own index, y * 4 + x, so a value tells where it was copied from.
  for (int i = 0; i < 16; ++i) static_cast<uint8_t*>(fb->getBuffer())[i] = static_cast<uint8_t>(i);
  // The data is only the source corner, (0, 0); the size comes from the target rectangle.
  ByteGate in(Bytes().u16(0).u16(0).data);
  CopyRectDecoder copy(&g_log);
  Rect r(1, 1, 4, 4);
  copy.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 0u);
  // The 10 comes from (2, 2), which is a target as well. Copying from the top left onwards would
  // overwrite it before it is read, and a 0 would arrive here.
  EXPECT_EQ(PixelAt(fb.get(), 3, 3), 10u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 1), 1u);
}

TEST(RreDecoder, FillsBackgroundThenSubrectanglesClippedToTheBuffer) {
  auto fb = MakeFrameBuffer(8, 8, PixelFormat::fullColor());
  Bytes b;
  b.u32(2).pixel(0x111111, 4);
  b.pixel(0x222222, 4).u16(1).u16(1).u16(2).u16(1);
  b.pixel(0x333333, 4).u16(3).u16(3).u16(60000).u16(60000);  // reaches far outside: clipped
  ByteGate in(b.data);
  RreDecoder rre(&g_log);
  // Subrectangle positions count from this corner: the first, at (1, 1) and 2 x 1 in size, covers
  // (3, 3) and (4, 3) of the buffer.
  Rect r(2, 2, 6, 6);
  rre.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 2, 2), 0x111111u);
  EXPECT_EQ(PixelAt(fb.get(), 3, 3), 0x222222u);
  EXPECT_EQ(PixelAt(fb.get(), 4, 3), 0x222222u);
  EXPECT_EQ(PixelAt(fb.get(), 5, 3), 0x111111u);
  // Outside the rectangle, which ends before 6, but inside the buffer: the limit for subrectangles
  // is the buffer alone.
  EXPECT_EQ(PixelAt(fb.get(), 7, 7), 0x333333u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 0u);
}

TEST(HexTileDecoder, TilesCarryBackgroundAndForegroundOver) {
  auto fb = MakeFrameBuffer(20, 2, PixelFormat::eightBit());
  Bytes b;
  // Tile 1 (16 x 2): background 5, foreground 9 with both "foreground" and "coloured" bits: the
  // subrectangle takes the foreground and carries no colour of its own.
  b.u8(2 | 4 | 8 | 16).u8(5).u8(9).u8(1).u8(0x10).u8(0x00);
  // Tile 2 (4 x 2): subencoding 0 reuses the background 5.
  b.u8(0);
  ByteGate in(b.data);
  HexTileDecoder hextile(&g_log);
  // Tiles are 16 pixels wide, so a width of 20 gives one full tile and one of 4.
  Rect r(0, 0, 20, 2);
  hextile.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 5u);
  // The position byte 0x10 holds x = 1 in its high half and y = 0 in its low half. The size byte
  // 0x00 holds width and height, each less one, so the subrectangle is this single pixel.
  EXPECT_EQ(PixelAt(fb.get(), 1, 0), 9u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 0), 5u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 5u);
  EXPECT_EQ(PixelAt(fb.get(), 19, 1), 5u);
  EXPECT_EQ(in.left(), 0u);
}

TEST(HexTileDecoder, RawTileAndColouredSubrectangles) {
  auto fb = MakeFrameBuffer(2, 2, PixelFormat::eightBit());
  HexTileDecoder hextile(&g_log);
  Rect r(0, 0, 2, 2);
  ByteGate raw(Bytes().u8(1 | 2).u8(1).u8(2).u8(3).u8(4).data);  // raw wins over every other bit
  hextile.decode(raw.gate(), fb.get(), &r);
  // The fourth byte after the subencoding: had the background bit been obeyed, the first would
  // have been taken as a colour and the data would have run short.
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 4u);
  // Background 7, then two subrectangles that each bring their own colour: 1 at position 0x00 and
  // 3 at 0x11, which is (1, 1), both one pixel in size.
  ByteGate coloured(Bytes().u8(2 | 8 | 16).u8(7).u8(2).u8(1).u8(0x00).u8(0x00).u8(3).u8(0x11).u8(0x00).data);
  hextile.decode(coloured.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 1u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 3u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 0), 7u);
}

// Every hostile input ends in an Exception with a clear text and writes nothing outside the frame
// buffer (the sanitizer build would catch a stray write).
struct HostileCase {
  const char* name;
  // Makes a new decoder for each case, so no state such as a background colour carries over from
  // the case before.
  std::function<std::unique_ptr<Decoder>()> decoder;
  Rect rect;
  std::vector<uint8_t> data;
  const wchar_t* message;  // null: any Exception
};

TEST(SimpleDecoders, HostileInputThrowsAndNeverWritesOutside) {
  auto raw = [] { return std::make_unique<Decoder>(&g_log); };
  auto copy = [] { return std::make_unique<CopyRectDecoder>(&g_log); };
  auto rre = [] { return std::make_unique<RreDecoder>(&g_log); };
  auto hex = [] { return std::make_unique<HexTileDecoder>(&g_log); };
  // The buffer below is 16 x 16 with 4 bytes per pixel. So raw 4 x 4 needs 64 bytes and gets 10, a
  // copy of width 4 from x = 14 would reach 18, and the hextile rectangle ends at row 24. The RRE
  // count and the 200 hextile subrectangles promise far more data than follows, so decoding has to
  // stop when the input runs out.
  const HostileCase cases[] = {
      {"raw rectangle past the right edge", raw, Rect(10, 0, 20, 1), std::vector<uint8_t>(40, 1),
       L"Error in protocol: incorrect size of rectangle"},
      {"raw rectangle at 65535", raw, Rect::fromSize(65535, 65535, 65535, 65535), {},
       L"Error in protocol: incorrect size of rectangle"},
      {"raw data ends early", raw, Rect(0, 0, 4, 4), std::vector<uint8_t>(10, 1), nullptr},
      {"copy source outside", copy, Rect(0, 0, 4, 4), Bytes().u16(14).u16(0).data,
       L"Error in protocol: source of copy-rectangle is outside the frame buffer"},
      {"copy target outside", copy, Rect(14, 14, 18, 18), Bytes().u16(0).u16(0).data, nullptr},
      {"rre count of 2^32-1 with no data", rre, Rect(0, 0, 4, 4), Bytes().u32(0xFFFFFFFF).pixel(1, 4).data, nullptr},
      {"rre rectangle outside", rre, Rect(0, 0, 17, 4), Bytes().u32(0).pixel(1, 4).data,
       L"Error in protocol: incorrect size of rectangle (rre-decoder)"},
      {"hextile first tile without background", hex, Rect(0, 0, 4, 4), Bytes().u8(0).data,
       L"Server error in HexTile encoding: background color not accepted"},
      {"hextile rectangle past the bottom", hex, Rect(0, 8, 16, 24), Bytes().u8(1).data,
       L"Error in protocol: incorrect size of tile in hextile-decoder"},
      {"hextile subrectangles past the data", hex, Rect(0, 0, 16, 16), Bytes().u8(2 | 8).pixel(1, 4).u8(200).data,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fb = MakeFrameBuffer(16, 16, PixelFormat::fullColor());
    ByteGate in(c.data);
    auto decoder = c.decoder();
    try {
      decoder->decode(in.gate(), fb.get(), &c.rect);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      if (c.message) {
        EXPECT_STREQ(e.getMessage(), c.message);
      }
    }
  }
}

TEST(PseudoEncodings, DesktopAndCursorSizesAreCheckedBeforeAnythingIsAllocated) {
  // No area at all, one side of zero, and a size whose 65535 x 65535 x 4 = 17179344900 bytes do
  // not fit into 32 bits.
  const Dimension bad[] = {Dimension(0, 0), Dimension(0, 768), Dimension(65535, 65535)};
  for (const auto& d : bad) {
    EXPECT_THROW(DesktopSizeDecoder::checkDesktopSize(d, PixelFormat::fullColor()), Exception);
  }
  EXPECT_NO_THROW(DesktopSizeDecoder::checkDesktopSize(Dimension(1920, 1080), PixelFormat::fullColor()));

  std::vector<uint8_t> pixels, mask;
  // An empty gate: an attempt to read from it would fail differently, so the message about the
  // size shows that the check comes before the first read.
  ByteGate none({});
  try {
    RichCursorDecoder::readCursor(none.gate(), 65535, 65535, 4, &pixels, &mask);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"Error in protocol: cursor of 65535x65535 is too large");
  }
  // With a width of 0 there is nothing to read, so the empty gate does no harm.
  RichCursorDecoder::readCursor(none.gate(), 0, 5, 4, &pixels, &mask);
  EXPECT_TRUE(pixels.empty());
  // Four pixels of 4 bytes, then the mask with each row filled up to a whole byte: 0x80 marks the
  // left pixel of the first row, 0x40 the right pixel of the second.
  ByteGate cursor(Bytes().pixel(0x10203, 4).pixel(0x40506, 4).pixel(7, 4).pixel(8, 4).u8(0x80).u8(0x40).data);
  RichCursorDecoder::readCursor(cursor.gate(), 2, 2, 4, &pixels, &mask);
  EXPECT_EQ(pixels.size(), 16u);
  EXPECT_EQ(mask, (std::vector<uint8_t>{0x80, 0x40}));
  EXPECT_EQ(cursor.left(), 0u);
}

}  // namespace
