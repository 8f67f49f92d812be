#include "viewer/core/RreDecoder.h"

void RreDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of rectangle (rre-decoder)");
  int bpp = frameBuffer->getBytesPerPixel();
  // The count is not trusted for any allocation: each subrectangle is read as it comes, so a lie
  // ends at the end of the data.
  uint32_t count = input->readUInt32();
  frameBuffer->fillRect(rect, readPixel(input, bpp));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pixel = readPixel(input, bpp);
    int x = input->readUInt16();
    int y = input->readUInt16();
    int width = input->readUInt16();
    int height = input->readUInt16();
    // fillRect clips to the frame buffer: a subrectangle may reach outside its rectangle.
    Rect area = Rect::fromSize(rect->left + x, rect->top + y, width, height);
    frameBuffer->fillRect(&area, pixel);
  }
}
