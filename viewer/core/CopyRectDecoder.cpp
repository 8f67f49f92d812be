/*
 * Reads the source corner, takes the size from the target rectangle, and moves the pixels inside
 * the frame buffer only after both areas have been checked.
 */
#include "viewer/core/CopyRectDecoder.h"

#include "viewer/core/Exception.h"

void CopyRectDecoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  int sourceX = input->readUInt16();
  int sourceY = input->readUInt16();
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of rectangle (copyrect-decoder)");
  Rect source = Rect::fromSize(sourceX, sourceY, rect->getWidth(), rect->getHeight());
  // A 10 pixel wide rectangle with sourceX 95 fails in a 100 pixel wide buffer, as it would end at
  // 105.
  if (!frameBuffer->contains(source)) {
    throw Exception(L"Error in protocol: source of copy-rectangle is outside the frame buffer");
  }
  frameBuffer->move(rect, sourceX, sourceY);
}
