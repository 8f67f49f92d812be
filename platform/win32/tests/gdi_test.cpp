/*
 * Checks GDI device contexts, DIB sections and pens by comparing raw bitmap memory with what the
 * calls report. Describe fills in the bitmap description, CreateDIBSection hands back a pointer to
 * the pixels, and the tests go through that pointer as well as through the memory DC the bitmap is
 * selected into. Selection governs lifetime: a pen or bitmap that is still selected cannot be
 * deleted, so the earlier object is selected again first, or the DC goes before its bitmap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "windows.h"

namespace {

// BITMAPINFO itself declares a single colour, so this layout puts room for 256 behind the header,
// enough for every 8-bit index.
struct Info {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

// A negative height asks for top-down rows. Zeroing leaves biClrUsed at 0, which for 8 bits means
// a full table of 256 colours.
Info Describe(int width, int height, int bits, DWORD compression) {
  Info info;
  memset(&info, 0, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = compression;
  return info;
}

TEST(Win32Gdi, DibSectionRowsAreDwordAlignedAndReadBack) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC memory = CreateCompatibleDC(screen);
  Info info = Describe(3, -2, 8, BI_RGB);
  info.colors[1].rgbRed = 0xFF;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  static_cast<uint8_t*>(bits)[4 + 2] = 1;  // row 1 starts at byte 4, not 3
  HGDIOBJ old = SelectObject(memory, bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap cannot be deleted";

  // The 32-bit copy has no padding, so column 2 of row 1 is at 1 * 3 + 2 = 5 and shows colour 1,
  // red; column 2 of row 0 kept index 0, black.
  Info out = Describe(3, -2, 32, BI_RGB);
  std::vector<uint32_t> pixels(6);
  ASSERT_EQ(GetDIBits(memory, bitmap, 0, 2, pixels.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
  EXPECT_EQ(pixels[5], 0xFF0000u);
  EXPECT_EQ(pixels[2], 0u);

  SelectObject(memory, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a deleted handle is no longer valid";
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(Win32Gdi, RefusesBadDescriptionsAndHandles) {
  // In order: no width, a depth of 24, no height, bit fields with 8-bit pixels, and 65536 * 65536
  // * 4 = 2^34 bytes, too many for 32 bits.
  Info cases[] = {Describe(0, 4, 32, BI_RGB), Describe(4, 4, 24, BI_RGB), Describe(4, 0, 32, BI_RGB),
                  Describe(8, 8, 8, BI_BITFIELDS), Describe(65536, -65536, 32, BI_RGB)};
  for (Info& info : cases) {
    // A non-null start value proves that the failed call clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(0x1234), nullptr), nullptr);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(0x1234)));
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(DeleteDC(screen)) << "a window's DC is released, not deleted";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// A polyline in the pen's colour over a top-down DIB: every corner and the pixels between them, none
// outside; the pen is the DC's until another is selected, and a selected pen is not deleted.
TEST(Win32Gdi, PolylineDrawsOnePixelLinesInThePensColour) {
  HDC memory = CreateCompatibleDC(nullptr);
  Info info = Describe(8, -6, 32, BI_RGB);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  SelectObject(memory, bitmap);
  auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 8 + x]; };
  // Drawn pixels have a top byte of 0, so 0xFFFFFFFF marks a pixel as untouched.
  std::memset(bits, 0xFF, 8 * 6 * 4);

  EXPECT_EQ(CreatePen(7, 1, 0), nullptr) << "only solid pens";
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0x11, 0x22, 0x33));
  ASSERT_NE(pen, nullptr);
  HGDIOBJ previous = SelectObject(memory, pen);
  EXPECT_NE(previous, nullptr) << "the default pen";
  EXPECT_FALSE(DeleteObject(pen)) << "still selected";
  // The last segment runs down to y = 20 although the bottom row is 5.
  const POINT square[] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}, {1, 1}, {1, 20}};
  ASSERT_TRUE(Polyline(memory, square, 6));
  EXPECT_FALSE(Polyline(memory, square, 1));
  // RGB keeps red in the low byte and a DIB pixel keeps blue there, hence the reversed order.
  const uint32_t drawn = 0x112233;
  for (int x = 1; x <= 6; ++x) {
    EXPECT_EQ(pixel(x, 1), drawn) << x;
    EXPECT_EQ(pixel(x, 4), drawn) << x;
  }
  for (int y = 1; y <= 4; ++y) {
    EXPECT_EQ(pixel(1, y), drawn) << y;
    EXPECT_EQ(pixel(6, y), drawn) << y;
  }
  EXPECT_EQ(pixel(3, 2), 0xFFFFFFFFu) << "inside";
  EXPECT_EQ(pixel(7, 1), 0xFFFFFFFFu) << "beyond the corner";
  EXPECT_EQ(pixel(1, 5), drawn) << "the line leaving the bitmap is clipped, not dropped";

  EXPECT_EQ(SelectObject(memory, previous), pen);
  const POINT line[] = {{0, 0}, {2, 0}};
  ASSERT_TRUE(Polyline(memory, line, 2));
  EXPECT_EQ(pixel(1, 0), 0u) << "black with the default pen";
  EXPECT_TRUE(DeleteObject(pen));
  DeleteDC(memory);
  DeleteObject(bitmap);
}

}  // namespace
