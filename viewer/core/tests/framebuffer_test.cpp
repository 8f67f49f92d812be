/*
 * Checks how a frame buffer lays out its pixels and how filling, copying, moving, comparing and
 * overlaying treat edges, overlap and differing pixel formats. Each test builds small buffers with
 * MakeFrameBuffer, runs an operation, then reads single pixels with PixelAt or compares the raw
 * bytes. The pictures are only a few pixels wide, so expected results can be worked out by hand.
 * Rectangles include their left and top but not their right and bottom.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "testing/rfbkit/rfb_test_support.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/PixelFormat.h"

using rfbtest::MakeFrameBuffer;
using rfbtest::PixelAt;

namespace {

// A zero side gives no buffer at all. In full colour a pixel takes 4 bytes, so a row of 3 takes 12
// and pixel (1, 1) lies at 12 + 4 = 16.
TEST(FrameBuffer, SizesFollowTheFormat) {
  auto empty = MakeFrameBuffer(0, 10, PixelFormat::fullColor());
  EXPECT_EQ(empty->getBufferSize(), 0u);
  EXPECT_EQ(empty->getBuffer(), nullptr);
  auto one = MakeFrameBuffer(1, 1, PixelFormat::eightBit());
  EXPECT_EQ(one->getBufferSize(), 1u);
  auto full = MakeFrameBuffer(3, 2, PixelFormat::fullColor());
  EXPECT_EQ(full->getBytesPerRow(), 12u);
  EXPECT_EQ(static_cast<uint8_t*>(full->getPixelAddress(1, 1)) - static_cast<uint8_t*>(full->getBuffer()), 16);
}

// 65535 x 65535 pixels of 4 bytes come to about 17 GB, more than a 32-bit size can hold. The
// refusal is a false return that leaves no buffer behind.
TEST(FrameBuffer, RefusesAPictureLargerThanAnyDesktop) {
  FrameBuffer fb;
  Dimension huge(65535, 65535);
  PixelFormat f = PixelFormat::fullColor();
  EXPECT_FALSE(fb.setProperties(&huge, &f));
  EXPECT_EQ(fb.getBuffer(), nullptr);
}

struct ColorCase {
  PixelFormat format;
  uint8_t r, g, b;
  uint32_t pixel;
};

// Components are scaled by maximum / 255 and rounded down: 128 becomes 3 of 7 (from 3.51) and 1 of
// 3 (from 1.51), while 255 must reach the full maximum. Each result is then shifted to its place.
TEST(FrameBuffer, SetColorScalesEachComponentDownToItsMaximum) {
  const ColorCase cases[] = {
      {PixelFormat::eightBit(), 255, 255, 255, 0xFF},
      {PixelFormat::eightBit(), 128, 128, 128, 3 | 3 << 3 | 1 << 6},
      {PixelFormat::fullColor(), 0x11, 0x22, 0x33, 0x112233},
      {PixelFormat(16, 16, 31, 63, 31, 11, 5, 0, false), 255, 0, 255, 0xF81F},
  };
  for (const auto& c : cases) {
    auto fb = MakeFrameBuffer(3, 2, c.format);
    fb->setColor(c.r, c.g, c.b);
    EXPECT_EQ(PixelAt(fb.get(), 0, 0), c.pixel);
    EXPECT_EQ(PixelAt(fb.get(), 2, 1), c.pixel);
  }
}

TEST(FrameBuffer, FillRectClipsAndIgnoresRectanglesOutsideOrOnTheEdge) {
  auto fb = MakeFrameBuffer(4, 4, PixelFormat::fullColor());
  // In order: touching the right edge, touching the top edge, wholly at negative coordinates, and
  // of zero width.
  const Rect outside[] = {Rect(4, 0, 8, 4), Rect(0, -3, 4, 0), Rect(-5, -5, -1, -1), Rect(2, 2, 2, 3)};
  for (const Rect& r : outside) fb->fillRect(&r, 0xFFFFFFFF);
  for (size_t i = 0; i < fb->getBufferSize(); ++i) ASSERT_EQ(static_cast<uint8_t*>(fb->getBuffer())[i], 0);
  // Clipping leaves columns 0 and 1 of row 3, so the neighbours at (2, 3) and (0, 2) must stay
  // zero.
  Rect partly(-2, 3, 2, 10);
  fb->fillRect(&partly, 0xABCDEF);
  EXPECT_EQ(PixelAt(fb.get(), 0, 3), 0xABCDEFu);
  EXPECT_EQ(PixelAt(fb.get(), 1, 3), 0xABCDEFu);
  EXPECT_EQ(PixelAt(fb.get(), 2, 3), 0u);
  EXPECT_EQ(PixelAt(fb.get(), 0, 2), 0u);
}

TEST(FrameBuffer, CopyBetweenFormatsIsRefusedAndCopiesAreClippedOnBothSides) {
  auto full = MakeFrameBuffer(4, 4, PixelFormat::fullColor());
  auto eight = MakeFrameBuffer(4, 4, PixelFormat::eightBit(), 0x55);
  Rect all(0, 0, 4, 4);
  EXPECT_FALSE(full->copyRectFrom(&all, eight.get(), 0, 0));
  EXPECT_EQ(PixelAt(full.get(), 0, 0), 0u);

  auto source = MakeFrameBuffer(2, 2, PixelFormat::fullColor());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      // Every source pixel gets its own value, 0x101 at (0, 0) to 0x202 at (1, 1), so a shifted
      // copy can't pass.
      uint32_t v = 0x100 * (y + 1) + x + 1;
      memcpy(source->getPixelAddress(x, y), &v, 4);
    }
  // The source area at (1, 1) has only one pixel inside the source; only it lands, at (2, 2).
  Rect target(1, 1, 4, 4);
  // The target is 3 x 3 but the source 2 x 2, so (1, 1) to (2, 2) are written and (3, 3) keeps its
  // zero.
  EXPECT_TRUE(full->copyRectFrom(&target, source.get(), 0, 0));
  EXPECT_EQ(PixelAt(full.get(), 1, 1), 0x101u);
  EXPECT_EQ(PixelAt(full.get(), 2, 2), 0x202u);
  EXPECT_EQ(PixelAt(full.get(), 3, 3), 0u);
  // The comparison is clipped in the same way, so the uncovered part of the target doesn't count
  // as a difference.
  EXPECT_TRUE(full->compareRect(&target, source.get(), 0, 0));
  EXPECT_FALSE(full->compareRect(&all, source.get(), 0, 0));
}

TEST(FrameBuffer, MoveIsOverlapSafeInBothDirections) {
  auto fb = MakeFrameBuffer(3, 4, PixelFormat::eightBit());
  // Numbers the pixels 0 to 11, so the expected arrays show where each one came from.
  auto reset = [&] {
    for (int i = 0; i < 12; ++i) static_cast<uint8_t*>(fb->getBuffer())[i] = static_cast<uint8_t>(i);
  };
  reset();
  Rect down(0, 1, 3, 4);  // one row down onto itself: y = top - 1
  // Rows 0 to 2 go to rows 1 to 3. Copying from the top would overwrite row 1 before it was read,
  // so the last row has to go first.
  fb->move(&down, 0, 0);
  const uint8_t expectDown[] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(memcmp(fb->getBuffer(), expectDown, 12), 0);
  reset();
  Rect upLeft(0, 0, 2, 3);
  // Here the source starts at (1, 1), and the first row has to go first: 4 and 5 land on 0 and 1.
  // The third column and last row are outside the target and keep their values.
  fb->move(&upLeft, 1, 1);
  const uint8_t expectUp[] = {4, 5, 2, 7, 8, 5, 10, 11, 8, 9, 10, 11};
  EXPECT_EQ(memcmp(fb->getBuffer(), expectUp, 12), 0);
}

TEST(FrameBuffer, OverlayCopiesOnlyMaskedPixelsAndRefusesOtherFormats) {
  auto fb = MakeFrameBuffer(10, 2, PixelFormat::eightBit());
  auto cursor = MakeFrameBuffer(9, 2, PixelFormat::eightBit(), 7);
  // Two mask bytes per row for a width of 9: the last pixel's bit is the top bit of byte 2.
  const uint8_t mask[] = {0xA0, 0x80, 0x00, 0x00};
  // 0xA0 selects cursor pixels 0 and 2, and 0x80 selects pixel 8. With the target starting at x =
  // 1 they land in columns 1, 3 and 9.
  Rect r(1, 0, 10, 2);
  EXPECT_TRUE(fb->overlay(&r, cursor.get(), 0, 0, mask));
  const uint8_t row0[] = {0, 7, 0, 7, 0, 0, 0, 0, 0, 7};
  EXPECT_EQ(memcmp(fb->getBuffer(), row0, 10), 0);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 0u);
  auto other = MakeFrameBuffer(9, 2, PixelFormat::fullColor(), 7);
  EXPECT_FALSE(fb->overlay(&r, other.get(), 0, 0, mask));
}

}  // namespace
