#include "viewer/core/RreDecoder.h"

#include <algorithm>

namespace {

// Subrectangles are read this many at a time: few calls into the stream, little memory, and a
// batch larger than the read-ahead buffer goes straight from the stream into it.
const uint32_t kBatch = 16384;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

void RreDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of rectangle (rre-decoder)");
  int bpp = frameBuffer->getBytesPerPixel();
  // The count is not trusted for any allocation: subrectangles are read in batches as they
  // come, so a lie ends at the end of the data.
  uint32_t count = input->readUInt32();
  uint32_t background = readPixel(input, bpp);
  if (rect->isEmpty()) {
    // Nothing to draw, but the subrectangles are still part of the data.
  } else {
    fillArea(rowsOf(frameBuffer), rect->left, rect->top, rect->getWidth(), rect->getHeight(), background);
  }
  PixelRows rows = rowsOf(frameBuffer);
  Dimension size = frameBuffer->getDimension();
  size_t entry = size_t(bpp) + 8;
  while (count > 0) {
    uint32_t n = std::min(count, kBatch);
    m_batch.resize(n * entry);
    input->readFully(m_batch.data(), m_batch.size());
    count -= n;
    const uint8_t* p = m_batch.data();
    for (uint32_t i = 0; i < n; ++i, p += entry) {
      // Clipped to the frame buffer: a subrectangle may reach outside its rectangle.
      int x0 = rect->left + Be16(p + bpp), y0 = rect->top + Be16(p + bpp + 2);
      int x1 = std::min(x0 + Be16(p + bpp + 4), size.width), y1 = std::min(y0 + Be16(p + bpp + 6), size.height);
      if (x1 <= x0 || y1 <= y0) continue;
      if (x1 - x0 == 1 && y1 - y0 == 1) {
        storePixel(rows.at(x0, y0), loadPixel(p, bpp), bpp);  // single pixels are common: keep them cheap
      } else {
        fillArea(rows, x0, y0, x1 - x0, y1 - y0, loadPixel(p, bpp));
      }
    }
  }
}
