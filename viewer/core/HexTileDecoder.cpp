#include "viewer/core/HexTileDecoder.h"

#include <algorithm>

#include "viewer/core/Exception.h"

namespace {

const int kTileSize = 16;
const uint8_t kRawTile = 1;
const uint8_t kBackgroundSpecified = 2;
const uint8_t kForegroundSpecified = 4;
const uint8_t kAnySubrects = 8;
const uint8_t kSubrectsColoured = 16;

}  // namespace

void HexTileDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  // Every tile lies inside the rectangle, so checking the rectangle checks each tile.
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of tile in hextile-decoder");
  int bpp = frameBuffer->getBytesPerPixel();
  PixelRows rows = rowsOf(frameBuffer);
  bool hasBackground = false;
  uint32_t background = 0;
  uint32_t foreground = 0;
  for (int ty = rect->top; ty < rect->bottom; ty += kTileSize) {
    int th = std::min(kTileSize, rect->bottom - ty);
    for (int tx = rect->left; tx < rect->right; tx += kTileSize) {
      int tw = std::min(kTileSize, rect->right - tx);
      // The next tile's rows, a frame-buffer row apart, into the cache ahead of its stores.
      if (tx + kTileSize < rect->right) {
        const uint8_t* next = rows.at(tx + kTileSize, ty);
        for (int y = 0; y < th; ++y, next += rows.stride) __builtin_prefetch(next, 1);
      }
      uint8_t flags = input->readUInt8();
      if (flags & kRawTile) {
        size_t rowBytes = size_t(tw) * bpp;
        for (int y = 0; y < th; ++y) input->readFully(rows.at(tx, ty + y), rowBytes);
        continue;
      }
      // The rest of the tile's header comes in one read: its size follows from the flags.
      uint8_t header[4 + 4 + 1];
      size_t headerSize = ((flags & kBackgroundSpecified) ? bpp : 0) + ((flags & kForegroundSpecified) ? bpp : 0) +
                          ((flags & kAnySubrects) ? 1 : 0);
      if (headerSize > 0) input->readFully(header, headerSize);
      const uint8_t* field = header;
      if (flags & kBackgroundSpecified) {
        background = loadPixel(field, bpp);
        field += bpp;
        hasBackground = true;
      }
      if (hasBackground) fillArea(rows, tx, ty, tw, th, background);
      if (flags & kForegroundSpecified) {
        foreground = loadPixel(field, bpp);
        field += bpp;
      }
      if (!(flags & kAnySubrects)) {
        if (!hasBackground) throw Exception(L"Server error in HexTile encoding: background color not accepted");
        continue;
      }
      int count = *field;
      // With both the foreground and the coloured bit the subrectangles carry no colour.
      bool coloured = (flags & kSubrectsColoured) && !(flags & kForegroundSpecified);
      size_t entry = coloured ? size_t(bpp) + 2 : 2;
      input->readFully(m_subrects, entry * count);
      const uint8_t* p = m_subrects;
      for (int i = 0; i < count; ++i, p += entry) {
        if (coloured) foreground = loadPixel(p, bpp);
        uint8_t xy = p[entry - 2], wh = p[entry - 1];
        int x = xy >> 4, y = xy & 15;
        // A subrectangle never reaches outside its tile.
        int w = std::min((wh >> 4) + 1, tw - x), h = std::min((wh & 15) + 1, th - y);
        if (w == 1 && h == 1) {
          storePixel(rows.at(tx + x, ty + y), foreground, bpp);
        } else if (w > 0 && h > 0) {
          fillArea(rows, tx + x, ty + y, w, h, foreground);
        }
      }
    }
  }
}
