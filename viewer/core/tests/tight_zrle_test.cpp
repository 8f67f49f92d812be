// The Tight and ZRLE decoders on hand-made data: each filter and tile kind, the recording
// rewrite, and the hostile inputs of both.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "testing/rfbkit/rfb_test_support.h"
#include "testing/rfbkit/server_zlib_stream.h"
#include "testing/rfbkit/zrle_tiles.h"
#include "viewer/core/Exception.h"
#include "viewer/core/IOException.h"
#include "viewer/core/TightDecoder.h"
#include "viewer/core/ZLibException.h"
#include "viewer/core/ZrleDecoder.h"

using rfbtest::ByteGate;
using rfbtest::Bytes;
using rfbtest::MakeFrameBuffer;
using rfbtest::PixelAt;
using rfbtest::ServerZlibStream;

namespace {

// Keeps the log lines for the tests. print() takes the lock but saw() does not, so call saw() when
// the decoding has finished.
class LinesLogger : public Logger {
 public:
  void print(int, const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(text);
  }
  bool saw(const std::wstring& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::mutex lock;
  std::vector<std::wstring> lines;
};

// Has no logger behind it, for the tests that do not look at messages.
LogWriter g_log(nullptr);

// Unpacks data as a zlib stream of its own, from its header on. The 64 bytes beyond the expected
// size let surplus output show up as a longer result instead of being cut off.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& data, size_t expected) {
  z_stream z;
  memset(&z, 0, sizeof(z));
  inflateInit(&z);
  std::vector<uint8_t> out(expected + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The stream has no end mark, so this just unpacks what is there. The return code is not looked
  // at; callers compare the bytes.
  inflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

// Writes 7 bits a byte, lowest first, with the top bit saying that another byte follows. The third
// byte has no such bit and carries 8, so 22 bits is the limit. Example: 1000 = 7 * 128 + 104
// becomes E8 07.
Bytes& CompactLength(Bytes& b, size_t n) {
  if (n < 128) return b.u8(n);
  if (n < 16384) return b.u8(0x80 | (n & 0x7F)).u8(n >> 7);
  return b.u8(0x80 | (n & 0x7F)).u8(0x80 | ((n >> 7) & 0x7F)).u8(n >> 14);
}

// Returns the message, so a test can compare it in one expression. Other exception types pass
// through and fail the test.
std::wstring MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.getMessage();
  }
  return L"(no exception)";
}

// Makes a picture of a single colour, red 200, green 100, blue 50. Without edges and at high
// quality the decoded pixels stay within a few levels of it.
std::vector<uint8_t> Jpeg(int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  // The error manager must be in place before jpeg_create_compress, which may already report
  // errors.
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  // Null and 0 make jpeg_mem_dest allocate the buffer itself. The pointer and size are final after
  // jpeg_finish_compress, and the buffer is then released here with free().
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Derives its settings from the input colour space, so that has to be set first.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[3 * x] = 200;
    row[3 * x + 1] = 100;
    row[3 * x + 2] = 50;
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  jpeg_destroy_compress(&c);
  return bytes;
}

// A recording input gate as the engine's: while the tee flag is set every byte read goes into
// the pending block, next to what the decoder appends itself.
class RecordingGate : public RfbInputGate {
 public:
  explicit RecordingGate(InputStream* source) : RfbInputGate(source) {}
  bool isRecording() const override { return true; }
  void setTeeFlag(bool tee) override { m_tee = tee; }
  bool getTeeFlag() const override { return m_tee; }
  void appendToBlock(const void* bytes, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    block.insert(block.end(), p, p + size);
  }
  void readFully(void* buffer, size_t size) override {
    // The source is read first, so a read that throws adds nothing to the block.
    RfbInputGate::readFully(buffer, size);
    if (m_tee) appendToBlock(buffer, size);
  }
  std::vector<uint8_t> block;

 private:
  // On from the start. A decoder that turns it off to write its own version of the data has to
  // turn it on again.
  bool m_tee = true;
};

TEST(TightDecoder, CompactLengthsOfOneToThreeBytes) {
  const std::pair<size_t, std::vector<uint8_t>> cases[] = {
      {127, {0x7F}}, {128, {0x80, 0x01}}, {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}}, {4194303, {0xFF, 0xFF, 0xFF}}};
  // The values lie on both sides of each change of length, at 2^7 and 2^14, and 4194303 = 2^22 - 1
  // is the most that three bytes hold. Each is tested in both directions.
  for (const auto& [value, bytes] : cases) {
    ByteGate in(bytes);
    EXPECT_EQ(TightDecoder::readCompactLength(in.gate()), value);
    // Just appends, so it needs no source.
    RecordingGate out(nullptr);
    out.appendCompactLength(value);
    EXPECT_EQ(out.block, bytes) << value;
  }
}

TEST(TightDecoder, FillUsesCompactPixelsInFullColourAndWholePixelsOtherwise) {
  TightDecoder tight(&g_log);
  auto full = MakeFrameBuffer(4, 4, PixelFormat::fullColor());
  Rect r(1, 1, 3, 3);
  // The control byte 0x80 means fill. The one pixel after it comes as red, green and blue, without
  // the unused fourth byte.
  ByteGate fill(Bytes().u8(0x80).u8(0x11).u8(0x22).u8(0x33).data);
  tight.decode(fill.gate(), full.get(), &r);
  EXPECT_EQ(PixelAt(full.get(), 2, 2), 0x112233u);
  // The rectangle covers x and y from 1 to 2, since right and bottom are exclusive; this pixel
  // lies outside.
  EXPECT_EQ(PixelAt(full.get(), 0, 0), 0u);
  auto eight = MakeFrameBuffer(4, 4, PixelFormat::eightBit());
  ByteGate fill8(Bytes().u8(0x80).u8(0xC5).data);
  tight.decode(fill8.gate(), eight.get(), &r);
  EXPECT_EQ(PixelAt(eight.get(), 1, 2), 0xC5u);
}

TEST(TightDecoder, CopyFilterReadsShortDataAsItIsAndLongerDataCompressed) {
  TightDecoder tight(&g_log);
  auto fb = MakeFrameBuffer(4, 4, PixelFormat::fullColor());
  Rect row(0, 0, 3, 1);  // 9 bytes: no length, not compressed
  // Control byte 0 names no filter, which means copy. With fewer than 12 bytes of pixels the data
  // follows directly; reading a length here would take the first pixel byte for it.
  ByteGate shortData(Bytes().u8(0x00).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).data);
  tight.decode(shortData.gate(), fb.get(), &row);
  EXPECT_EQ(shortData.left(), 0u);
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 0x010203u);
  EXPECT_EQ(PixelAt(fb.get(), 1, 0), 0x040506u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 0), 0x070809u);

  ServerZlibStream stream;
  // 12 bytes is the first size that is sent compressed and with a length.
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2: 12 bytes
  std::vector<uint8_t> z = stream.compress(pixels);
  Bytes b;
  // The bit 0x40 announces a filter byte.
  b.u8(0x40).u8(0);  // stream 0, explicit copy filter
  CompactLength(b, z.size()).raw(z);
  ByteGate longData(b.data);
  Rect square(2, 2, 4, 4);
  tight.decode(longData.gate(), fb.get(), &square);
  EXPECT_EQ(longData.left(), 0u);
  EXPECT_EQ(PixelAt(fb.get(), 2, 2), 0x010203u);
  EXPECT_EQ(PixelAt(fb.get(), 3, 3), 0x0A0B0Cu);
}

TEST(TightDecoder, PaletteOfTwoColoursUsesOneBitPerPixelRowsOnWholeBytes) {
  TightDecoder tight(&g_log);
  auto fb = MakeFrameBuffer(9, 2, PixelFormat::eightBit());
  Rect r(0, 0, 9, 2);
  // 9 pixels a row: 2 bytes a row, 4 bytes in all (below 12: sent as they are).
  ByteGate in(Bytes().u8(0x40).u8(1).u8(1).u8(0x0A).u8(0x0B).u8(0x80).u8(0x80).u8(0x00).u8(0x7F).data);
  // After control and filter come the palette size less one, the colours 0A and 0B and then the
  // bits, the top bit being the leftmost pixel. Row 0 is 80 80, which sets pixels 0 and 8. Row 1
  // is 00 7F: pixel 8 is the top bit of 7F and so 0, and the seven set bits below it are padding
  // that must not be drawn.
  tight.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(in.left(), 0u);
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 0x0Bu);
  EXPECT_EQ(PixelAt(fb.get(), 1, 0), 0x0Au);
  EXPECT_EQ(PixelAt(fb.get(), 8, 0), 0x0Bu);
  EXPECT_EQ(PixelAt(fb.get(), 0, 1), 0x0Au);
  EXPECT_EQ(PixelAt(fb.get(), 8, 1), 0x0Au);
}

TEST(TightDecoder, GradientFilterPredictsFromTheLeftAndAbove) {
  TightDecoder tight(&g_log);
  auto fb = MakeFrameBuffer(2, 2, PixelFormat::fullColor());
  Rect r(0, 0, 2, 2);
  // Differences from the prediction, red only: first pixel 10, then +5 right, +20 below.
  // Pixel (0,0) = 10; (1,0) = 10 + 5; (0,1) = 10 + 20; (1,1) predicted 15 + 30 - 10 = 35, + 1.
  std::vector<uint8_t> data = {10, 0, 0, 5, 0, 0, 20, 0, 0, 1, 0, 0};
  ServerZlibStream stream;
  std::vector<uint8_t> z = stream.compress(data);
  Bytes b;
  // Filter 2 is the gradient. Its differences take 3 bytes a pixel, 12 in all, and are therefore
  // compressed.
  b.u8(0x40).u8(2);
  CompactLength(b, z.size()).raw(z);
  ByteGate in(b.data);
  tight.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 10u << 16);
  EXPECT_EQ(PixelAt(fb.get(), 1, 0), 15u << 16);
  EXPECT_EQ(PixelAt(fb.get(), 0, 1), 30u << 16);
  EXPECT_EQ(PixelAt(fb.get(), 1, 1), 36u << 16);
}

TEST(TightDecoder, JpegOfAnotherSizeIsLoggedAndTheSessionGoesOn) {
  LinesLogger logger;
  LogWriter log(&logger);
  TightDecoder tight(&log);
  auto fb = MakeFrameBuffer(16, 16, PixelFormat::fullColor());
  std::vector<uint8_t> picture = Jpeg(8, 8);
  Bytes b;
  b.u8(0x90);
  CompactLength(b, picture.size()).raw(picture);
  b.u8(0x90);
  CompactLength(b, picture.size()).raw(picture);
  ByteGate in(b.data);
  // The picture is 8 x 8 and the rectangle 16 x 8. Its bytes must be read to the end all the same,
  // or the second rectangle would begin inside the first picture.
  Rect wrong(0, 0, 16, 8);
  tight.decode(in.gate(), fb.get(), &wrong);
  EXPECT_TRUE(logger.saw(L"Error in tight-decoder, subencoding \"jpeg\": wrong image size"));
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 0u);
  Rect right(8, 8, 16, 16);
  tight.decode(in.gate(), fb.get(), &right);
  uint32_t p = PixelAt(fb.get(), 12, 12);
  // JPEG loses some precision, so a difference of up to 4 levels is allowed.
  EXPECT_NEAR(int(p >> 16 & 0xFF), 200, 4);
  EXPECT_NEAR(int(p >> 8 & 0xFF), 100, 4);
  EXPECT_NEAR(int(p & 0xFF), 50, 4);
  EXPECT_EQ(in.left(), 0u);
}

TEST(TightDecoder, RecordingRewritesCompressedDataIntoStreamsOfTheirOwn) {
  TightDecoder tight(&g_log);
  auto fb = MakeFrameBuffer(4, 4, PixelFormat::fullColor());
  ServerZlibStream stream;
  // 48 bytes are 4 x 4 pixels of 3 bytes, enough for the data to be compressed.
  std::vector<uint8_t> first(48, 7), second(48, 9);
  // The second piece has no header and may refer back to the first, so it cannot be unpacked by
  // itself. That is why a recording that can be entered at any rectangle needs the data packed
  // anew.
  std::vector<uint8_t> z1 = stream.compress(first), z2 = stream.compress(second);  // z2 continues z1
  Bytes b;
  b.u8(0x00);
  CompactLength(b, z1.size()).raw(z1);
  b.u8(0x00);
  CompactLength(b, z2.size()).raw(z2);
  b.u8(0x80).u8(1).u8(2).u8(3);
  std::vector<uint8_t> bytes = b.data;
  ByteArrayInputStream source(bytes.data(), bytes.size());
  RecordingGate gate(&source);
  Rect all(0, 0, 4, 4);
  tight.decode(&gate, fb.get(), &all);
  // The size of the block after each rectangle marks where its recorded form ends.
  size_t firstEnd = gate.block.size();
  tight.decode(&gate, fb.get(), &all);
  size_t secondEnd = gate.block.size();
  tight.decode(&gate, fb.get(), &all);

  // Each basic rectangle is recorded with all reset bits and a stream that starts afresh.
  ASSERT_GT(firstEnd, 2u);
  // The four low bits reset the four zlib streams. The rectangle came with 0x00, so the control
  // byte itself is rewritten too and not copied.
  EXPECT_EQ(gate.block[0], 0x0F);
  EXPECT_EQ(gate.block[firstEnd], 0x0F);
  for (auto [start, end, expected] : {std::tuple{size_t(0), firstEnd, &first}, std::tuple{firstEnd, secondEnd, &second}}) {
    std::vector<uint8_t> rect(gate.block.begin() + start, gate.block.begin() + end);
    // Leaves out the control byte, so that the gate starts at the length. The data is then taken
    // as the last bytes of the rectangle, and unpacking it with a fresh inflater proves that it
    // needs nothing from before.
    ByteGate lengthGate(std::vector<uint8_t>(rect.begin() + 1, rect.end()));
    size_t length = TightDecoder::readCompactLength(lengthGate.gate());
    std::vector<uint8_t> z(rect.end() - length, rect.end());
    EXPECT_EQ(Inflate(z, 48), *expected);
  }
  // Fill rectangles are recorded as they came.
  EXPECT_EQ(std::vector<uint8_t>(gate.block.begin() + secondEnd, gate.block.end()),
            (std::vector<uint8_t>{0x80, 1, 2, 3}));
  // Left off, it would make the recording miss whatever is read next.
  EXPECT_TRUE(gate.getTeeFlag());
}

TEST(TightDecoder, HostileInputThrowsAndNeverWritesOutside) {
  struct Case {
    const char* name;
    Rect rect;
    std::vector<uint8_t> data;
    const wchar_t* message;  // null: any Exception
  };
  ServerZlibStream stream;
  // 20 bytes where a 4 x 4 rectangle needs 48: the data is valid zlib but ends too early.
  std::vector<uint8_t> shortInflate = stream.compress(std::vector<uint8_t>(20, 1));
  Bytes shortData;
  shortData.u8(0x00);
  CompactLength(shortData, shortInflate.size()).raw(shortInflate);
  // Two rows with their numbers: the length FF FF 7F is 127 + 127 * 128 + 127 * 16384 = 2,097,151,
  // with 3 bytes there. In the palette row the 2 means three colours, 9 bytes of them follow, and
  // of the four one-byte indexes 0, 1, 2, 3 the last has no colour.
  const Case cases[] = {
      {"sub-encoding 10", Rect(0, 0, 4, 4), {0xA0}, L"Sub-encoding in Tight-encoder are not valid"},
      {"rectangle outside", Rect(0, 0, 17, 4), {0x80, 1, 2, 3},
       L"Error in protocol: incorrect size of rectangle (tight-decoder)"},
      {"rectangle at 65535", Rect::fromSize(65535, 0, 65535, 1), {0x80, 1, 2, 3},
       L"Error in protocol: incorrect size of rectangle (tight-decoder)"},
      {"empty jpeg", Rect(0, 0, 4, 4), {0x90, 0x00}, L"Error in protocol: empty byffer of jpeg (tight-decoder)"},
      {"compact length beyond the data", Rect(0, 0, 4, 4), {0x00, 0xFF, 0xFF, 0x7F, 1, 2, 3}, nullptr},
      {"unpacked data too short", Rect(0, 0, 4, 4), shortData.data,
       L"Error in protocol: 20 bytes unpacked where 48 were expected (tight-decoder)"},
      {"not zlib data", Rect(0, 0, 4, 4), {0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}, nullptr},
      {"palette index past the palette", Rect(0, 0, 2, 2), {0x40, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3},
       L"Error in protocol: palette index 3 is past the palette of 3 colours (tight-decoder)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder for each case, since a failed stream could otherwise affect the next one.
    TightDecoder tight(&g_log);
    auto fb = MakeFrameBuffer(16, 16, PixelFormat::fullColor());
    ByteGate in(c.data);
    std::wstring message = MessageOf([&] { tight.decode(in.gate(), fb.get(), &c.rect); });
    EXPECT_NE(message, L"(no exception)");
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(TightDecoder, BrokenJpegIsDroppedWithoutHarm) {
  LinesLogger logger;
  LogWriter log(&logger);
  TightDecoder tight(&log);
  auto fb = MakeFrameBuffer(8, 8, PixelFormat::fullColor());
  std::vector<uint8_t> picture = Jpeg(8, 8);
  // A third of the file, with its true length in front: the framing is right and just the picture
  // is broken.
  std::vector<uint8_t> truncated(picture.begin(), picture.begin() + picture.size() / 3);
  Bytes b;
  b.u8(0x90);
  CompactLength(b, truncated.size()).raw(truncated);
  b.u8(0x90).u8(4).u8('j').u8('u').u8('n').u8('k');
  ByteGate in(b.data);
  Rect r(0, 0, 8, 8);
  tight.decode(in.gate(), fb.get(), &r);
  tight.decode(in.gate(), fb.get(), &r);
  // Neither call throws and both pictures are read completely, so the decoder is still in step
  // with the data after them.
  EXPECT_EQ(in.left(), 0u);
  EXPECT_GE(logger.lines.size(), 1u);
  // Rows decoded before the failure stay, still with the unused fourth byte at 0.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(fb.get(), x, y) >> 24, 0u) << x << "," << y;
}

// ZRLE data of one rectangle: u32 length and the compressed tiles.
std::vector<uint8_t> ZrleRect(ServerZlibStream& stream, const std::vector<uint8_t>& tiles) {
  std::vector<uint8_t> z = stream.compress(tiles);
  return Bytes().u32(static_cast<uint32_t>(z.size())).raw(z).data;
}

TEST(ZrleDecoder, TileKindsInFullColourAndEightBit) {
  ZrleDecoder zrle(&g_log);
  // One stream serves all the rectangles below. Each piece continues the one before it, so they
  // must be decoded in the order in which they are compressed.
  ServerZlibStream stream;
  auto fb = MakeFrameBuffer(70, 4, PixelFormat::fullColor());
  // Two tiles: a 64 x 4 solid one, then a 6 x 4 raw one; full colour sends 3-byte pixels.
  Bytes tiles;
  // Type 1 is a solid tile. The pixel comes lowest byte first, so 33 22 11 is 0x112233; Tight
  // sends the same colour in the opposite order.
  tiles.u8(1).u8(0x33).u8(0x22).u8(0x11);
  tiles.u8(0);
  for (int i = 0; i < 24; ++i) tiles.u8(i).u8(0).u8(0xAA);
  ByteGate in(ZrleRect(stream, tiles.data));
  Rect r(0, 0, 70, 4);
  zrle.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 63, 3), 0x00112233u);
  // The raw tile starts at x = 64 and is 6 wide, so pixel i lies in column 64 + i % 6 of row i /
  // 6.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(PixelAt(fb.get(), 64 + i % 6, i / 6), 0x00AA0000u | uint32_t(i)) << i;

  // The stream goes on across rectangles; in 8-bit pixels are one byte.
  auto eight = MakeFrameBuffer(5, 2, PixelFormat::eightBit());
  Bytes packed;  // 2 colours, 5 wide: 1 index byte a row
  // The type is the palette size, and bits run from the top. A8 is 10101 and three bits of
  // padding, so the first row is 20 10 20 10 20; 50 is 01010, which gives the reverse.
  packed.u8(2).u8(0x10).u8(0x20).u8(0xA8).u8(0x50);
  ByteGate in2(ZrleRect(stream, packed.data));
  Rect small(0, 0, 5, 2);
  zrle.decode(in2.gate(), eight.get(), &small);
  const uint8_t expect2[] = {0x20, 0x10, 0x20, 0x10, 0x20, 0x10, 0x20, 0x10, 0x20, 0x10};
  EXPECT_EQ(memcmp(eight->getBuffer(), expect2, 10), 0);

  // Full colour, 11 wide (a byte and 3 pixels a row): 2 colours at 1 bit, 3 at 2 bits.
  auto wide = MakeFrameBuffer(11, 1, PixelFormat::fullColor());
  Rect line(0, 0, 11, 1);
  Bytes mono;
  // A5 is 10100101 and 60 starts with 011: eleven indexes, each choosing the second colour where
  // it is 1.
  mono.u8(2).u8(0x11).u8(0x11).u8(0x11).u8(0x22).u8(0x22).u8(0x22).u8(0xA5).u8(0x60);
  ByteGate in4(ZrleRect(stream, mono.data));
  zrle.decode(in4.gate(), wide.get(), &line);
  const uint32_t expectMono[] = {2, 1, 2, 1, 1, 2, 1, 2, 1, 2, 2};
  for (int x = 0; x < 11; ++x) EXPECT_EQ(PixelAt(wide.get(), x, 0), expectMono[x] == 1 ? 0x111111u : 0x222222u) << x;
  Bytes three;
  // At 2 bits an index, 06 is 0 0 1 2, 24 is 0 2 1 0 and 90 is 2 1 0 with one pair of padding. The
  // colours are 1, 2 and 3, so each pixel is its index plus one.
  three.u8(3).u8(1).u8(0).u8(0).u8(2).u8(0).u8(0).u8(3).u8(0).u8(0).u8(0x06).u8(0x24).u8(0x90);
  ByteGate in5(ZrleRect(stream, three.data));
  zrle.decode(in5.gate(), wide.get(), &line);
  const uint32_t expectThree[] = {1, 1, 2, 3, 1, 3, 2, 1, 3, 2, 1};
  for (int x = 0; x < 11; ++x) EXPECT_EQ(PixelAt(wide.get(), x, 0), expectThree[x]) << x;

  Bytes five;  // 5 colours, 5 wide: 4 bits an index, 3 bytes a row
  // The rows 01 23 40 and 43 21 00 hold the indexes 0 1 2 3 4 and 4 3 2 1 0, each with a last half
  // byte of padding.
  five.u8(5).u8(1).u8(2).u8(3).u8(4).u8(5).u8(0x01).u8(0x23).u8(0x40).u8(0x43).u8(0x21).u8(0x00);
  ByteGate in3(ZrleRect(stream, five.data));
  zrle.decode(in3.gate(), eight.get(), &small);
  const uint8_t expect3[] = {1, 2, 3, 4, 5, 5, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(eight->getBuffer(), expect3, 10), 0);
}

TEST(ZrleDecoder, PackedPalettesOfEverySizeInFullColour) {
  // Sizes at each index width's edges: 1 bit (2), 2 bits (3, 4), 4 bits (5, 15, 16); rows of
  // 11 pixels end in the middle of a byte.
  ZrleDecoder zrle(&g_log);
  ServerZlibStream stream;
  auto fb = MakeFrameBuffer(11, 3, PixelFormat::fullColor());
  Rect r(0, 0, 11, 3);
  for (int size : {2, 3, 4, 5, 15, 16}) {
    SCOPED_TRACE(size);
    const int bits = size == 2 ? 1 : size <= 4 ? 2 : 4;
    Bytes tile;
    tile.u8(size);
    for (int c = 0; c < size; ++c) tile.u8(0x10 + c).u8(0x20 + c).u8(0x30 + c);
    for (int y = 0; y < 3; ++y) {
      uint32_t acc = 0;
      int used = 0;
      for (int x = 0; x < 11; ++x) {
        // The pattern varies along and across rows, so a shifted or repeated pixel is noticed.
        // With 16 colours row 0 starts 0, 7, 14, 5 and its first two bytes are 07 and E5.
        acc = acc << bits | uint32_t((x * 7 + y) % size);
        used += bits;
        if (used == 8) {
          tile.u8(acc);
          acc = 0;
          used = 0;
        }
      }
      // The rest of a row is moved to the top of its last byte, and the next row starts on a new
      // one. Eleven pixels leave 3 bits at width 1, 6 at width 2 and 4 at width 4, so the shifts
      // are 5, 2 and 4.
      if (used) tile.u8(acc << (8 - used));
    }
    ByteGate in(ZrleRect(stream, tile.data));
    zrle.decode(in.gate(), fb.get(), &r);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 11; ++x) {
        const uint32_t c = uint32_t((x * 7 + y) % size);
        // The palette was sent lowest byte first, so the 0x30 part is the top colour byte.
        ASSERT_EQ(PixelAt(fb.get(), x, y), (0x30 + c) << 16 | (0x20 + c) << 8 | (0x10 + c)) << x << "," << y;
      }
    }
  }
}

TEST(ZrleDecoder, LargeRectanglesGiveTheSamePicturesAsSmallOnes) {
  // Large enough to be written past the caches; at x 8 every row of every tile is aligned for
  // that, at x 3 none is, and the last tiles of each row and column are partial.
  const int width = 1100, height = 520;
  // Takes the smaller of the two rectangles, the one at x 8: 1092 * 518 * 4 = 2,262,624 bytes. If
  // the limit is raised above that, the test stops here instead of passing without reaching the
  // path it is for.
  ASSERT_GE(size_t(width - 8) * (height - 2) * 4, ZrleDecoder::kStreamingBytes);
  std::vector<uint32_t> picture(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The bands lie on a 64-pixel grid from the corner of the picture, while the tiles start at
      // the rectangle's corner. Tiles therefore also cut across bands and mix their patterns.
      const int band = (x / 64 + y / 64) % 5;  // solid, two, three and four colours, noise
      uint32_t c = 0x3A6EA5;
      if (band == 1) c = (x + y) % 3 ? 0xFFFFFF : 0x000000;
      if (band == 2) c = ((x * 7 + y) % 3) * 0x404040;
      if (band == 3) c = 0x102030u * uint32_t((x ^ y) % 4);
      // The products wrap at 32 bits, which is defined for unsigned values, so the noise is the
      // same in each run.
      if (band == 4) c = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) & 0xFFFFFF;
      picture[size_t(y) * width + x] = c;
    }
  }
  for (int left : {8, 3}) {
    SCOPED_TRACE(left);
    // Leaves out the first and last row and the columns left of the start, which gives a border
    // where stray writes can be seen.
    const Rect big(left, 1, width, height - 1);
    ZrleDecoder zrle(&g_log);
    ServerZlibStream stream;
    // Fills each byte with 0x77, so a pixel outside the rectangle must still read 0x77777777, and
    // inside it the unused fourth byte must have been written as 0.
    auto fb = MakeFrameBuffer(width, height, PixelFormat::fullColor(), 0x77);
    ByteGate in(ZrleRect(stream, rfbtest::ZrleTiles(picture.data(), width, big.left, big.top, big.right, big.bottom)));
    zrle.decode(in.gate(), fb.get(), &big);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= big.left && x < big.right && y >= big.top && y < big.bottom;
        const uint32_t expected = inside ? picture[size_t(y) * width + x] : 0x77777777u;
        ASSERT_EQ(PixelAt(fb.get(), x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(ZrleDecoder, RunLengthsAddUpAndContinueOnTheNextRow) {
  ZrleDecoder zrle(&g_log);
  ServerZlibStream stream;
  auto fb = MakeFrameBuffer(64, 9, PixelFormat::eightBit());
  // Plain RLE: a run of 255 + 255 + 3 + 1 = 514 pixels, then the remaining 62.
  Bytes tiles;
  // A length byte of 255 says that another follows, and the sum plus one is the run. The second
  // run is 61 + 1 = 62, and 514 + 62 = 576 fills the 64 x 9 tile exactly.
  tiles.u8(128).u8(7).u8(255).u8(255).u8(3).u8(9).u8(61);
  ByteGate in(ZrleRect(stream, tiles.data));
  Rect r(0, 0, 64, 9);
  zrle.decode(in.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 0, 0), 7u);
  // Pixel 513 is column 1 of row 8, the last of the first run, which has gone on over eight row
  // ends.
  EXPECT_EQ(PixelAt(fb.get(), 513 % 64, 513 / 64), 7u);
  EXPECT_EQ(PixelAt(fb.get(), 514 % 64, 514 / 64), 9u);
  EXPECT_EQ(PixelAt(fb.get(), 63, 8), 9u);

  // Palette RLE: index bytes without the top bit are runs of one.
  Bytes palette;
  // Type 130 is run-length coding with 130 - 128 = 2 colours, 4 and 6. 0x81 with 254 is a run of
  // 255 of the second, 0x00 one pixel of the first, and 0x81 with 255 and 64 a run of 320:
  // together 576 again.
  palette.u8(130).u8(4).u8(6).u8(0x81).u8(254).u8(0x00).u8(0x81).u8(255).u8(64);
  ByteGate in2(ZrleRect(stream, palette.data));
  zrle.decode(in2.gate(), fb.get(), &r);
  EXPECT_EQ(PixelAt(fb.get(), 254, 0), 6u);
  EXPECT_EQ(PixelAt(fb.get(), 255 % 64, 255 / 64), 4u);
  EXPECT_EQ(PixelAt(fb.get(), 63, 8), 6u);
}

TEST(ZrleDecoder, HostileInputThrowsAndNeverWritesOutside) {
  struct Case {
    const char* name;
    Rect rect;
    std::vector<uint8_t> tiles;  // compressed into the rectangle's data
    const wchar_t* message;
  };
  // Some rows with their numbers: length byte 16 is a run of 17 in a tile of 16 pixels. 0x85 is
  // index 5 with a run length to follow. C0 starts with the bits 11, index 3 of three colours. In
  // 01 23 45 the sixth index is 5, one past the last of five colours. The 81-wide rectangle
  // carries data for its first tile alone, so its size must be refused before a second tile type
  // is read.
  const Case cases[] = {
      {"subencoding 17", Rect(0, 0, 4, 4), {17}, L"Error: subencoding 17 of Zrle encoding is unused"},
      {"subencoding 129", Rect(0, 0, 4, 4), {129}, L"Error: subencoding 129 of Zrle encoding is unused"},
      {"run past the tile", Rect(0, 0, 4, 4), {128, 1, 16}, L"Error in protocol: run past the end of the tile (zrle-decoder)"},
      {"palette index past the palette", Rect(0, 0, 4, 4), {130, 1, 2, 0x85, 15},
       L"Error in protocol: palette index 5 is past the palette of 2 colours (zrle-decoder)"},
      {"packed index past the palette", Rect(0, 0, 1, 1), {3, 1, 2, 3, 0xC0},
       L"Error in protocol: palette index 3 is past the palette of 3 colours (zrle-decoder)"},
      {"packed index past the palette in a whole byte", Rect(0, 0, 8, 1), {5, 1, 2, 3, 4, 5, 0x01, 0x23, 0x45, 0x67},
       L"Error in protocol: palette index 5 is past the palette of 5 colours (zrle-decoder)"},
      {"raw tile short", Rect(0, 0, 4, 4), {0, 1, 2, 3}, L"error in read raw-tile (zrle-decoder): out of input-buffer"},
      {"solid tile short", Rect(0, 0, 4, 4), {1}, L"error in solid-tile (zrle-decoder): out of input-buffer"},
      {"palette short", Rect(0, 0, 4, 4), {16, 1, 2}, L"error in read palette (zrle-decoder): out of input-buffer"},
      {"packed indexes short", Rect(0, 0, 4, 4), {2, 1, 2, 0}, L"error in packed-palette-tile (zrle-decoder): out of input-buffer"},
      {"run length short", Rect(0, 0, 4, 4), {128, 1, 255}, L"error in read-run-lenght (zrle-decoder): out of input-buffer"},
      {"plain rle short", Rect(0, 0, 4, 4), {128, 1, 3}, L"error in plain-rre-tile in zrle-decoder: out of input-buffer"},
      {"palette rle short", Rect(0, 0, 4, 4), {130, 1, 2, 0x00}, L"error in palette-rre-tile in zrle-decoder: out of input-buffer"},
      {"second tile type missing", Rect(0, 0, 65, 1), {1, 5}, L"error in read type (zrle-decoder): out of input-buffer"},
      {"tile outside the buffer", Rect(0, 0, 81, 4), {1, 5}, L"Error in protocol: incorrect size of tile (zrle-decoder)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZrleDecoder zrle(&g_log);
    ServerZlibStream stream;
    auto fb = MakeFrameBuffer(80, 16, PixelFormat::eightBit());
    ByteGate in(ZrleRect(stream, c.tiles));
    // Comparing the exact message shows that the intended check stopped the decoder and not a
    // later one.
    EXPECT_EQ(MessageOf([&] { zrle.decode(in.gate(), fb.get(), &c.rect); }), c.message);
  }
}

TEST(ZrleDecoder, LyingLengthsAndForeignStreamsFailCleanly) {
  auto fb = MakeFrameBuffer(16, 16, PixelFormat::fullColor());
  Rect r(0, 0, 16, 16);
  {
    ZrleDecoder zrle(&g_log);
    ByteGate in(Bytes().u32(0xFFFFFFFF).u8(1).data);  // 4 GB announced, 1 byte there
    // The announced size is refused with a message of its own, not by running into the end of the
    // source.
    EXPECT_NE(MessageOf([&] { zrle.decode(in.gate(), fb.get(), &r); }).find(L"compressed bytes"), std::wstring::npos);
  }
  {
    ZrleDecoder zrle(&g_log);
    ByteGate in(Bytes().u32(1000).u8(1).data);  // less data than announced
    EXPECT_THROW(zrle.decode(in.gate(), fb.get(), &r), IOException);
  }
  {
    // The middle of a stream the decoder never saw the start of, as in a recording played from
    // its middle.
    ServerZlibStream stream;
    // The result is dropped on purpose: it holds the zlib header, so the piece made next starts
    // without one.
    stream.compress(std::vector<uint8_t>(300, 1));
    std::vector<uint8_t> later = ZrleRect(stream, {1, 1, 2, 3});
    ZrleDecoder zrle(&g_log);
    ByteGate in(later);
    EXPECT_THROW(zrle.decode(in.gate(), fb.get(), &r), ZLibException);
  }
}

}  // namespace
