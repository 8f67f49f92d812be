/*
 * Reads a cursor shape into two buffers, first the pixels and then the mask, once its size has
 * been checked. Both are emptied first, so a refused cursor leaves nothing of an earlier one.
 */
#include "viewer/core/RichCursorDecoder.h"

#include "viewer/core/Exception.h"
#include "viewer/core/StringStorage.h"

void RichCursorDecoder::readCursor(RfbInputGate* input, int width, int height, int bytesPerPixel,
                                   std::vector<uint8_t>* pixels, std::vector<uint8_t>* mask) {
  pixels->clear();
  mask->clear();
  if (width < 0 || height < 0 || width > kMaxCursorSide || height > kMaxCursorSide) {
    StringStorage message;
    message.format(L"Error in protocol: cursor of %dx%d is too large", width, height);
    throw Exception(message.getString());
  }
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) {
    throw Exception(L"Error in protocol: cursor in a pixel format without whole bytes");
  }
  if (width == 0 || height == 0) return;
  pixels->resize(size_t(width) * height * bytesPerPixel);
  // Each mask row is padded to whole bytes: a width of 17 takes (17 + 7) / 8 = 3.
  mask->resize(size_t(height) * ((width + 7) / 8));
  input->readFully(pixels->data(), pixels->size());
  input->readFully(mask->data(), mask->size());
}
