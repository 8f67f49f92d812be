/*
 * Accepts a desktop size only if both sides are positive and its buffer stays within the frame
 * buffer's limit.
 */
#include "viewer/core/DesktopSizeDecoder.h"

#include "viewer/core/Exception.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/StringStorage.h"

void DesktopSizeDecoder::checkDesktopSize(const Dimension& size, const PixelFormat& format) {
  PixelFormat measured = format;
  // A format that is not filled in yet is measured at 32 bits per pixel.
  if (measured.bitsPerPixel == 0) measured.bitsPerPixel = 32;
  if (size.width > 0 && size.height > 0 && FrameBuffer::bufferSizeFor(size, measured) <= FrameBuffer::kMaxBufferSize) {
    return;
  }
  StringStorage message;
  message.format(L"Error in protocol: desktop size %dx%d is not supported", size.width, size.height);
  throw Exception(message.getString());
}
