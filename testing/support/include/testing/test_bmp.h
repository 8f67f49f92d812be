// Small 24-bit BMP files for picture tests.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// A bottom-up 24-bit BMP whose pixel bytes depend on seed; every pixel byte lies between 0x10 and
// 0x6F, so the bytes survive a trip through text.
inline std::string TestBmp(int width, int height, int seed = 0) {
  const int row = (width * 3 + 3) & ~3;
  const int size = 54 + row * height;
  auto le = [](std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string out = "BM";
  le(out, size, 4);
  le(out, 0, 4);
  le(out, 54, 4);
  le(out, 40, 4);
  le(out, width, 4);
  le(out, height, 4);
  le(out, 1, 2);
  le(out, 24, 2);
  le(out, 0, 4);
  le(out, row * height, 4);
  for (int i = 0; i < 4; ++i) le(out, 0, 4);  // resolution and colour counts
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < row; ++x) out.push_back(static_cast<char>(0x10 + (x + y + seed) % 0x60));
  }
  return out;
}

}  // namespace testing_support
