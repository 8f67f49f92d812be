#include "viewer/core/RreDecoder.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

namespace {

// Subrectangles are read this many at a time: few calls into the stream, little memory, and a
// batch larger than the read-ahead buffer goes straight from the stream into it.
const uint32_t kBatch = 16384;

}  // namespace

// One batch of subrectangles, each a pixel of Bpp bytes and u16 x, y, width, height relative to
// the rectangle at (left, top); clipped to the frame buffer's width x height.
template <int Bpp>
void RreDecoder::drawBatch(const uint8_t* p, uint32_t n, const PixelRows& rows, int left, int top, int width,
                           int height) {
  constexpr size_t kEntry = Bpp + 8;
  for (uint32_t i = 0; i < n; ++i, p += kEntry) {
    // The four big-endian u16 values in one load.
    uint64_t geometry;
    std::memcpy(&geometry, p + Bpp, 8);
    geometry = __builtin_bswap64(geometry);
    int x0 = left + int(geometry >> 48), y0 = top + int((geometry >> 32) & 0xFFFF);
    int x1 = std::min(x0 + int((geometry >> 16) & 0xFFFF), width), y1 = std::min(y0 + int(geometry & 0xFFFF), height);
    if (x1 <= x0 || y1 <= y0) continue;
    uint32_t pixel = loadPixel(p, Bpp);
    if (x1 - x0 == 1 && y1 - y0 == 1) {
      storePixel(rows.at(x0, y0), pixel, Bpp);  // single pixels are common: keep them cheap
    } else {
      fillArea(rows, x0, y0, x1 - x0, y1 - y0, pixel);
    }
  }
}

void RreDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of rectangle (rre-decoder)");
  int bpp = frameBuffer->getBytesPerPixel();
  // The count is not trusted for any allocation: subrectangles are read in batches as they
  // come, so a lie ends at the end of the data.
  uint32_t count = input->readUInt32();
  // Every subrectangle covers at least one pixel of the rectangle: more of them than pixels is
  // a lie that would have us wait for data that never comes.
  const uint64_t pixels = uint64_t(rect->getWidth()) * uint64_t(rect->getHeight());
  if (count > pixels) {
    StringStorage message;
    message.format(L"Error in protocol: %u subrectangles in a rectangle of %llu pixels (rre-decoder)", count,
                   static_cast<unsigned long long>(pixels));
    throw Exception(message.getString());
  }
  uint32_t background = readPixel(input, bpp);
  PixelRows rows = rowsOf(frameBuffer);
  // An empty rectangle draws nothing, but its subrectangles are still part of the data.
  if (!rect->isEmpty()) fillArea(rows, rect->left, rect->top, rect->getWidth(), rect->getHeight(), background);
  Dimension size = frameBuffer->getDimension();
  size_t entry = size_t(bpp) + 8;
  if (count > 0 && m_batch.size() < size_t(std::min(count, kBatch)) * entry) m_batch.resize(size_t(kBatch) * entry);
  while (count > 0) {
    uint32_t n = std::min(count, kBatch);
    input->readFully(m_batch.data(), n * entry);
    count -= n;
    switch (bpp) {
      case 1: drawBatch<1>(m_batch.data(), n, rows, rect->left, rect->top, size.width, size.height); break;
      case 2: drawBatch<2>(m_batch.data(), n, rows, rect->left, rect->top, size.width, size.height); break;
      default: drawBatch<4>(m_batch.data(), n, rows, rect->left, rect->top, size.width, size.height); break;
    }
  }
}
