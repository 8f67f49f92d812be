// The picture object of the chat rich edits: decoding through the imaging kit, sizing to the
// offered width, animation on the thread's timers (virtual clock), drawing, the stored form and
// pictures from outside that are damaged or too large.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagingkit.h"
#include "platform/base/utf.h"
#include "testing/support.h"
#include "ui/webchat/CZTImage.h"
#include "platform/win32/standin/testclock.h"

namespace {

// Encodes an 8-bit RGB picture in memory. Red holds the column and green the row, both wrapping at
// 256, over a constant blue of 0x40.
std::string Png(int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands each finished piece to this callback, which finds the output string through the
  // io pointer, so `out` has to outlive the last write.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[3 * x] = uint8_t(x);
      row[3 * x + 1] = uint8_t(y);
      row[3 * x + 2] = 0x40;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Encodes a uniform grey JPEG with libjpeg's default settings. The content is flat because the
// tests look only at type, size and whether decoding succeeds.
std::string Jpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the memory and may move it while it grows; `buffer` and `size` are final
  // only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3, 0x80);
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Destroying the compressor leaves the memory buffer to the caller, so the bytes are copied out
  // first and the buffer then goes back through free().
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

// An animated GIF of `frames` frames, each filled with its own colour index, `delay` hundredths apart.
std::string Gif(int width, int height, int frames, int delay) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int size) {
        static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), size);
        // giflib takes any count other than the requested one as a write failure.
        return size;
      },
      &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // The version goes out with the screen descriptor, so it is set before that. GIF89a is the
  // version that knows graphics control extensions, which carry the frame delay.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 2, 0, map);
  std::vector<GifByteType> line(static_cast<size_t>(width));
  for (int f = 0; f < frames; ++f) {
    // The control block applies to the image that follows it, so each frame writes its own block
    // ahead of its image descriptor.
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    // Indexes repeat after four frames: frame 0 is black, 1 red, 2 green, 3 blue, 4 black again.
    std::fill(line.begin(), line.end(), GifByteType(f % 4));
    for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return out;
}

class PictureTest : public ::testing::Test {
 protected:
  // Under the virtual clock, time moves only through Advance, which makes the checks one
  // millisecond before and at a timer's due time exact.
  void SetUp() override { win32::testclock::UseVirtualClock(); }
  void TearDown() override { win32::testclock::UseRealClock(); }

  // Writes the bytes under the test's own root and returns the path in the wide form the picture
  // object takes. A failed write is reported but does not stop the test.
  std::wstring Write(const std::string& name, const std::string& bytes) {
    std::string path = m_root.file(name);
    EXPECT_TRUE(testing_support::WriteFile(path, bytes));
    return utf::WideFromUtf8(path);
  }

  testing_support::TempRoot m_root{false};
};

TEST_F(PictureTest, SizesFollowTheFormatAndTheOfferedWidth) {
  struct Case {
    const char* name;
    std::string bytes;
    int maxWidth;
    long type, width, height;  // as reported
    int shownWidth, shownHeight;  // what the extents are made of
  };
  // A maxWidth of 0 sets no limit. The JPEG reports half its stored size, 800 x 600 as 400 x 300.
  // For the others the reported size stays natural even where the shown one is scaled: 50 * 103 /
  // 100 gives 51, and 201 * 150 / 300 gives 100.
  const Case cases[] = {
      {"a.jpg", Jpeg(800, 600), 0, 3, 400, 300, 400, 300},
      {"b.png", Png(800, 600), 0, 4, 800, 600, 800, 600},
      {"c.png", Png(100, 50), 104, 4, 100, 50, 100, 50},  // narrower than the offer minus 4: natural
      {"d.png", Png(100, 50), 103, 4, 100, 50, 103, 51},  // within 4 pixels: scaled to the offer
      {"e.png", Png(300, 201), 150, 4, 300, 201, 150, 100},  // integer division of the height
      {"f.gif", Gif(20, 10, 1, 0), 0, 2, 20, 10, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZTImage image;
    ASSERT_TRUE(image.LoadFromFile(Write(c.name, c.bytes).c_str(), c.maxWidth));
    long type = 0, width = 0, height = 0;
    image.GetImageType(&type);
    image.GetImageSize(&width, &height);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Extents are in hundredths of a millimetre: 2540 to the inch at 96 pixels per inch, with 48
    // added to round to nearest. 400 pixels give 1016048 / 96 = 10583.
    EXPECT_EQ(image.GetExtent().cx, (c.shownWidth * 2540 + 48) / 96);
    EXPECT_EQ(image.GetExtent().cy, (c.shownHeight * 2540 + 48) / 96);
    EXPECT_EQ(image.GetTimerId(), 0u);
  }
}

TEST_F(PictureTest, AnimationStepsOnTheFrameDelayAndStopsOnReload) {
  CZTImage image;
  ASSERT_TRUE(image.LoadFromFile(Write("slow.gif", Gif(4, 4, 3, 25)).c_str(), 0));
  EXPECT_EQ(image.Core().GetFrameCount(), 3);
  // Kept so that the test can show, after the next load, that the old id no longer leads to the
  // object.
  UINT_PTR first = image.GetTimerId();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(CZTImage::FromTimer(first), &image);
  // GIF delays count hundredths of a second, so 25 means 250 ms: nothing may move at 249, and the
  // next millisecond brings frame 1.
  win32::testclock::Advance(249);
  EXPECT_EQ(image.Core().GetFrameIndex(), 0);
  win32::testclock::Advance(1);
  EXPECT_EQ(image.Core().GetFrameIndex(), 1);
  // Two more periods of 250 ms: frame 2, then back to 0.
  win32::testclock::Advance(500);
  EXPECT_EQ(image.Core().GetFrameIndex(), 0);  // wrapped after the third frame

  // A delay of 0 from a file animates every 100 ms.
  ASSERT_TRUE(image.LoadFromFile(Write("fast.gif", Gif(4, 4, 2, 0)).c_str(), 0));
  EXPECT_EQ(CZTImage::FromTimer(first), nullptr);
  EXPECT_NE(image.GetTimerId(), 0u);
  win32::testclock::Advance(99);
  EXPECT_EQ(image.Core().GetFrameIndex(), 0);
  win32::testclock::Advance(1);
  EXPECT_EQ(image.Core().GetFrameIndex(), 1);

  // A still picture stops the animation; so does detaching from the rich edit.
  UINT_PTR second = image.GetTimerId();
  ASSERT_TRUE(image.LoadFromFile(Write("still.png", Png(4, 4)).c_str(), 0));
  EXPECT_EQ(image.GetTimerId(), 0u);
  EXPECT_EQ(CZTImage::FromTimer(second), nullptr);
  ASSERT_TRUE(image.LoadFromFile(Write("fast.gif", Gif(4, 4, 2, 0)).c_str(), 0));
  image.SetClientSite(nullptr);
  EXPECT_EQ(image.GetTimerId(), 0u);
  // Filled beforehand, so an empty result shows that the getter really overwrote it and that
  // detaching dropped the path.
  std::wstring path = L"x";
  image.GetFilePath(&path);
  EXPECT_EQ(path, L"");
}

TEST_F(PictureTest, StoredFormRestoresPathFramesAndTheRawDelay) {
  CZTImage image;
  std::wstring file = Write("动画.gif", Gif(6, 5, 4, 0));
  // The offered width of 3 scales this 6-pixel picture down; the restored extent below shows that
  // this limit does not travel with the stored form.
  ASSERT_TRUE(image.LoadFromFile(file.c_str(), 3));
  // Save must append and Load must start at the given offset, so the record sits behind six
  // foreign bytes. GetSizeMax has to match the appended length exactly.
  std::string stored = "prefix";
  image.Save(stored);
  EXPECT_EQ(stored.size(), 6 + image.GetSizeMax());

  CZTImage restored;
  size_t at = 6;
  ASSERT_EQ(restored.Load(stored, at), S_OK);
  EXPECT_EQ(at, stored.size());
  std::wstring path;
  restored.GetFilePath(&path);
  EXPECT_EQ(path, file);
  EXPECT_EQ(restored.Core().GetFrameCount(), 4);
  EXPECT_EQ(restored.GetExtent().cx, (6 * 2540 + 48) / 96);  // natural size: no width limit here
  // A restored delay of 0 runs at the shortest timer interval, not at 100 ms.
  win32::testclock::Advance(10);
  EXPECT_EQ(restored.Core().GetFrameIndex(), 1);

  // These cuts leave one byte of the record, six bytes, and all but its last byte. Each must fail
  // and leave no timer running.
  for (size_t cut : {size_t(7), size_t(12), stored.size() - 1}) {
    CZTImage broken;
    size_t from = 6;
    EXPECT_EQ(broken.Load(stored.substr(0, cut), from), E_FAIL) << cut;
    EXPECT_EQ(broken.GetTimerId(), 0u);
  }
}

// Counts the redraw notices the picture sends to its site.
struct Recorder : IZTImageSite {
  void OnViewChange(CZTImage*) override { ++changes; }
  int changes = 0;
};

TEST_F(PictureTest, DrawingRecordsTheRectangleZoomAndRedrawNotices) {
  CZTImage image;
  Recorder site;
  image.SetClientSite(&site);
  float ratio = 0;
  image.GetZoomRatio(&ratio);
  EXPECT_EQ(ratio, -1.0f);
  ASSERT_TRUE(image.LoadFromFile(Write("wide.gif", Gif(400, 20, 2, 5)).c_str(), 0));
  HDC dc = GetDC(nullptr);
  // The rectangle is 200 wide for a 400-pixel picture, hence the zoom of 0.5; before any drawing
  // the ratio reads -1.
  image.OnDraw(dc, RECT{10, 20, 210, 30});
  ReleaseDC(nullptr, dc);
  image.GetZoomRatio(&ratio);
  EXPECT_FLOAT_EQ(ratio, 0.5f);
  long l, t, r, b;
  image.GetDisplayRect(&l, &t, &r, &b);
  EXPECT_EQ(std::vector<long>({l, t, r, b}), std::vector<long>({10, 20, 210, 30}));
  EXPECT_EQ(image.Core().GetFrameIndex(), 1);  // drawing an animation steps it
  // The delay of 5 hundredths is 50 ms. The draw had already moved to frame 1, so this one timer
  // step wraps to 0. The count of 1 covers loading, drawing and the step together.
  win32::testclock::Advance(50);
  EXPECT_EQ(site.changes, 1);
  EXPECT_EQ(image.Core().GetFrameIndex(), 0);
}

TEST_F(PictureTest, DibAndJpegRoundTrips) {
  CZTImage image;
  ASSERT_TRUE(image.LoadFromFile(Write("p.png", Png(33, 17)).c_str(), 0));
  HGLOBAL dib = nullptr;
  ASSERT_EQ(image.GetDib(&dib), S_OK);
  ASSERT_NE(dib, nullptr);
  CZTImage copy;
  ASSERT_EQ(copy.LoadDib(dib), S_OK);
  // The handle belongs to the caller. Freeing it before `copy` is queried and saved shows that the
  // object does not depend on it.
  GlobalFree(dib);
  long type = 0, width = 0, height = 0;
  copy.GetImageType(&type);
  copy.GetImageSize(&width, &height);
  EXPECT_EQ(std::vector<long>({type, width, height}), std::vector<long>({1, 33, 17}));
  std::wstring none;
  copy.GetFilePath(&none);
  EXPECT_EQ(none, L"");

  std::wstring saved = Write("saved.jpg", "");
  // A picture from a DIB has no path until it is saved; SaveFile then makes the target its path.
  ASSERT_EQ(copy.SaveFile(saved), S_OK);
  std::wstring path;
  copy.GetFilePath(&path);
  EXPECT_EQ(path, saved);
  CZTImage reread;
  ASSERT_EQ(reread.LoadFile(saved), S_OK);
  reread.GetImageType(&type);
  reread.GetImageSize(&width, &height);
  // Reading back as JPEG halves the size with integer division: 33 x 17 becomes 16 x 8.
  EXPECT_EQ(std::vector<long>({type, width, height}), std::vector<long>({3, 16, 8}));

  CZTImage empty;
  EXPECT_EQ(empty.SaveFile(saved), E_FAIL);
  EXPECT_EQ(empty.LoadDib(nullptr), E_FAIL);
}

// A PNG whose header declares a size far beyond the limits, with a valid checksum.
std::string HugePng() {
  std::string png = Png(2, 2);
  // Writes a 32-bit value most significant byte first, as PNG stores its numbers; 100000 becomes
  // 00 01 86 A0.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = char(v >> (24 - 8 * i));
  };
  put(16, 100000);
  put(20, 100000);
  // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
  // stored right behind them at 29. It is computed after both sizes are in place, so the decoder
  // meets the size and not a checksum error.
  put(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  return png;
}

TEST_F(PictureTest, DamagedOrOversizedPicturesLeaveAnEmptyObject) {
  const std::string png = Png(40, 30);
  const std::string jpeg = Jpeg(40, 30);
  const std::string gif = Gif(40, 30, 3, 10);
  std::string badCrc = png;
  // Signature and IHDR chunk take 33 bytes and the next chunk's length four more, so index 40 is
  // the last letter of that chunk's type, which its checksum also covers.
  badCrc[40] ^= 0x5A;
  const std::pair<const char*, std::string> cases[] = {
      {"truncated png", png.substr(0, png.size() / 2)},
      {"png of broken data", badCrc},
      {"png of 100000 x 100000", HugePng()},
      {"jpeg header only", jpeg.substr(0, 30)},
      {"jpeg cut in its data", jpeg.substr(0, jpeg.size() - 40) + std::string(40, '\xFF')},
      {"gif signature only", "GIF89a"},
      {"gif cut mid-frame", gif.substr(0, gif.size() - 20)},
      {"gif of 10000 frames", Gif(2, 2, 10000, 1)},
      {"bmp header only", std::string("BM") + std::string(30, '\0')},
      {"not a picture", "hello world"},
      {"empty file", ""},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    CZTImage image;
    EXPECT_FALSE(image.LoadFromFile(Write("bad", bytes).c_str(), 100));
    // Starting from -1 shows that the getter writes zeros for an empty object.
    long width = -1, height = -1;
    image.GetImageSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    float ratio = 0;
    HDC dc = GetDC(nullptr);
    // Drawing an empty object must be harmless and record no zoom, so the ratio still reads -1
    // afterwards.
    image.OnDraw(dc, RECT{0, 0, 50, 50});
    ReleaseDC(nullptr, dc);
    image.GetZoomRatio(&ratio);
    EXPECT_EQ(ratio, -1.0f);
    EXPECT_EQ(image.GetTimerId(), 0u);
    EXPECT_EQ(image.Core().GetFrameIndex(), -1);
  }
  CZTImage image;
  EXPECT_FALSE(image.LoadFromFile(nullptr, 0));
  EXPECT_EQ(image.LoadFile(L"/no/such/file.png"), E_FAIL);
}

TEST(ImagingKit, FrameLimitIsTheKitsAndAGifWithinItKeepsEveryFrame) {
  imaging::CKitImage image;
  // Exactly 1000 frames is the most the kit accepts; 1001 fails below. The kit reports the delay
  // as the raw 3 hundredths.
  std::string many = Gif(2, 2, 1000, 3);
  ASSERT_TRUE(image.Decode(many)) << image.LastError();
  EXPECT_EQ(image.FrameCount(), 1000);
  EXPECT_EQ(image.FrameDelay(), 3);
  // Pixels are 32-bit values with alpha in the top byte, then red, green and blue.
  EXPECT_EQ(image.GetFrame(1).pixels[0], 0xFFFF0000u);  // frame 1 is red
  EXPECT_FALSE(image.Decode(Gif(2, 2, 1001, 3)));
  EXPECT_EQ(image.LastError(), "picture too large");
  // Constructed with false, the kit image keeps just the first frame of the same data.
  imaging::CKitImage first(false);
  ASSERT_TRUE(first.Decode(many));
  EXPECT_EQ(first.FrameCount(), 1);
}

}  // namespace
