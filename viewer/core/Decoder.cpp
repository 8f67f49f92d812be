#include "viewer/core/Decoder.h"

#include "viewer/core/Exception.h"

Decoder::Decoder(LogWriter* logWriter) : m_logWriter(logWriter) {}

Decoder::~Decoder() = default;

int32_t Decoder::encodingCode() const { return kRaw; }

bool Decoder::isPseudoEncoding() const {
  switch (encodingCode()) {
    case kRaw:
    case kCopyRect:
    case kRre:
    case kHextile:
    case kTight:
    case kZrle: return false;
    default: return true;
  }
}

void Decoder::checkRect(const FrameBuffer* frameBuffer, const Rect& rect, const wchar_t* text) {
  int bpp = frameBuffer->getBytesPerPixel();
  bool pixelsOk = bpp == 1 || bpp == 2 || bpp == 4;
  bool inside = rect.left >= 0 && rect.top >= 0 && rect.right >= rect.left && rect.bottom >= rect.top &&
                rect.isInside(frameBuffer->getRect());
  if (!pixelsOk || !inside) throw Exception(text);
  if (!rect.isEmpty() && !frameBuffer->getBuffer()) throw Exception(text);
}

void Decoder::decode(RfbInputGate* input, FrameBuffer* frameBuffer, const Rect* rect) {
  checkRect(frameBuffer, *rect, L"Error in protocol: incorrect size of rectangle");
  if (rect->isEmpty()) return;
  size_t rowBytes = size_t(rect->getWidth()) * frameBuffer->getBytesPerPixel();
  // Rows as wide as the frame buffer lie one after the other: one read takes them all, and a
  // recording copies them in one piece (a copy that large bypasses the caches), from the frame
  // buffer, which the engine leaves alone until it releases the read.
  if (rowBytes == frameBuffer->getBytesPerRow()) {
    input->readFullyKept(frameBuffer->getPixelAddress(rect->left, rect->top), rowBytes * size_t(rect->getHeight()));
    return;
  }
  for (int y = rect->top; y < rect->bottom; ++y) input->readFully(frameBuffer->getPixelAddress(rect->left, y), rowBytes);
}
