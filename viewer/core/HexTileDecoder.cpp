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
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of tile in hextile-decoder");
  int bpp = frameBuffer->getBytesPerPixel();
  bool hasBackground = false;
  uint32_t background = 0;
  uint32_t foreground = 0;
  for (int ty = rect->top; ty < rect->bottom; ty += kTileSize) {
    for (int tx = rect->left; tx < rect->right; tx += kTileSize) {
      Rect tile(tx, ty, std::min(tx + kTileSize, rect->right), std::min(ty + kTileSize, rect->bottom));
      checkRect(frameBuffer, tile, L"Error in protocol: incorrect size of tile in hextile-decoder");
      uint8_t flags = input->readUInt8();
      if (flags & kRawTile) {
        size_t rowBytes = size_t(tile.getWidth()) * bpp;
        for (int y = tile.top; y < tile.bottom; ++y) input->readFully(frameBuffer->getPixelAddress(tile.left, y), rowBytes);
        continue;
      }
      if (flags & kBackgroundSpecified) {
        background = readPixel(input, bpp);
        hasBackground = true;
        frameBuffer->fillRect(&tile, background);
      } else if (hasBackground) {
        frameBuffer->fillRect(&tile, background);
      }
      if (flags & kForegroundSpecified) foreground = readPixel(input, bpp);
      if (!(flags & kAnySubrects)) {
        if (!hasBackground) throw Exception(L"Server error in HexTile encoding: background color not accepted");
        continue;
      }
      int count = input->readUInt8();
      bool coloured = (flags & kSubrectsColoured) && !(flags & kForegroundSpecified);
      for (int i = 0; i < count; ++i) {
        if (coloured) foreground = readPixel(input, bpp);
        uint8_t xy = input->readUInt8();
        uint8_t wh = input->readUInt8();
        // A subrectangle never reaches outside its tile.
        Rect area = Rect::fromSize(tile.left + (xy >> 4), tile.top + (xy & 15), (wh >> 4) + 1, (wh & 15) + 1)
                        .intersection(tile);
        frameBuffer->fillRect(&area, foreground);
      }
    }
  }
}
