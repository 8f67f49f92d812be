// A picture's ZRLE tiles as a server codes them, before compression: a tile of one colour solid,
// of up to 16 colours as packed palette indexes, of more as raw 3-byte compact pixels (32-bit
// pixels of depth 24, least significant byte first).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rfbtest {

// The tiles of the area left..right-1 x top..bottom-1 of a picture whose rows are stride pixels
// apart.
inline std::vector<uint8_t> ZrleTiles(const uint32_t* picture, size_t stride, int left, int top, int right,
                                      int bottom) {
  std::vector<uint8_t> out;
  auto u8 = [&](uint32_t v) { out.push_back(static_cast<uint8_t>(v)); };
  auto cpixel = [&](uint32_t c) {
    u8(c);
    u8(c >> 8);
    u8(c >> 16);
  };
  for (int ty = top; ty < bottom; ty += 64) {
    for (int tx = left; tx < right; tx += 64) {
      const int tw = std::min(64, right - tx), th = std::min(64, bottom - ty);
      auto at = [&](int x, int y) { return picture[size_t(ty + y) * stride + size_t(tx + x)]; };
      std::vector<uint32_t> palette;
      bool many = false;
      for (int y = 0; y < th && !many; ++y) {
        for (int x = 0; x < tw && !many; ++x) {
          if (std::find(palette.begin(), palette.end(), at(x, y)) == palette.end()) {
            palette.push_back(at(x, y));
            many = palette.size() > 16;
          }
        }
      }
      if (palette.size() == 1) {
        u8(1);
        cpixel(palette[0]);
        continue;
      }
      if (many) {
        u8(0);
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; ++x) cpixel(at(x, y));
        continue;
      }
      const int bits = palette.size() == 2 ? 1 : palette.size() <= 4 ? 2 : 4;
      u8(static_cast<uint32_t>(palette.size()));
      for (uint32_t c : palette) cpixel(c);
      for (int y = 0; y < th; ++y) {
        uint32_t acc = 0;
        int used = 0;
        for (int x = 0; x < tw; ++x) {
          acc = acc << bits | static_cast<uint32_t>(std::find(palette.begin(), palette.end(), at(x, y)) - palette.begin());
          used += bits;
          if (used == 8) {
            u8(acc);
            acc = 0;
            used = 0;
          }
        }
        if (used) u8(acc << (8 - used));
      }
    }
  }
  return out;
}

}  // namespace rfbtest
