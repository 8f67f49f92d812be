#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "windows.h"

namespace {

struct Info {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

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
  Info cases[] = {Describe(0, 4, 32, BI_RGB), Describe(4, 4, 24, BI_RGB), Describe(4, 0, 32, BI_RGB),
                  Describe(8, 8, 8, BI_BITFIELDS), Describe(65536, -65536, 32, BI_RGB)};
  for (Info& info : cases) {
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

}  // namespace
