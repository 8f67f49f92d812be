/*
 * Presents a DIB section's memory as a frame buffer by wrapping an inner FrameBuffer whose pixel
 * pointer is the section's bits. The three-argument setProperties builds the section and attaches
 * it; after that, drawing, comparing and queries go to the inner buffer, and stretchBlt shows the
 * result through the section. Calls that would change the shape or memory behind the section's
 * back throw, because the inner buffer's size and format must match the bitmap they describe.
 */
#include "viewer/core/DibFrameBuffer.h"

#include "viewer/core/Exception.h"

DibFrameBuffer::DibFrameBuffer() = default;

DibFrameBuffer::~DibFrameBuffer() { releaseDib(); }

// The section owns the bits, so the inner buffer lets go of them before the section is deleted.
// Clearing the pointer makes a second call harmless and keeps the destructor from deleting the
// same section again if building the next one throws.
void DibFrameBuffer::releaseDib() {
  m_frameBuffer.attachBuffer(nullptr);
  delete m_dibSection;
  m_dibSection = nullptr;
}

void DibFrameBuffer::setProperties(const Dimension* dimension, const PixelFormat* pixelFormat, HWND window) {
  releaseDib();
  // Until the section exists the buffer has no pixels, so it must not claim a size either: a
  // copy into it would write through a null pointer.
  Dimension empty(0, 0);
  // Only the size is held back; the new format is set already. If the DibSection constructor
  // throws, the buffer stays at 0x0 with no memory, and checkDibValid refuses a stretchBlt.
  m_frameBuffer.setPropertiesWithoutResize(&empty, pixelFormat);
  m_dibSection = new DibSection(pixelFormat, dimension, window);
  // The real size is set only now that bits of that shape exist, and without a resize, since the
  // inner buffer must not allocate memory of its own here.
  m_frameBuffer.setPropertiesWithoutResize(dimension, pixelFormat);
  m_frameBuffer.attachBuffer(m_dibSection->getBuffer());
}

// The section pointer is the sole sign of a usable surface: it is null before the first
// setProperties and after one that failed.
void DibFrameBuffer::checkDibValid() const {
  if (!m_dibSection) throw Exception(L"Can't set target DC because it is not initialized a DIB section yet");
}

void DibFrameBuffer::stretchBlt(const Rect* source, const Rect* destination) {
  checkDibValid();
  m_dibSection->stretchBlt(source, destination);
}

// This and the following overrides refuse the inherited ways to reshape the buffer or swap its
// memory, so a caller holding a plain FrameBuffer pointer gets an Exception instead of a buffer
// that no longer matches its bitmap.
bool DibFrameBuffer::assignProperties(const FrameBuffer*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::assignProperties() function.");
}

bool DibFrameBuffer::clone(const FrameBuffer*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::clone() function.");
}

bool DibFrameBuffer::setDimension(const Rect*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::clone() function.");
}

bool DibFrameBuffer::setDimension(const Dimension*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::clone() function.");
}

void DibFrameBuffer::setDimensionWithoutResize(const Rect*) { throw Exception(L"This function is deprecated"); }

void DibFrameBuffer::setPixelFormatWithoutResize(const PixelFormat*) {
  throw Exception(L"This function is deprecated");
}

void DibFrameBuffer::setPropertiesWithoutResize(const Dimension*, const PixelFormat*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::setPropertiesWithoutResize() function.");
}

bool DibFrameBuffer::setPixelFormat(const PixelFormat*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::setPixelFormat() function.");
}

bool DibFrameBuffer::setProperties(const Rect*, const PixelFormat*) {
  throw Exception(L"Wrong: You shouln't use this variant of the DibFrameBuffer::setProperties() function.");
}

// Without a window argument there is nothing to say which DC the section is made for, so this
// overload is refused too.
bool DibFrameBuffer::setProperties(const Dimension*, const PixelFormat*) {
  throw Exception(L"Wrong: You shouln't use this variant of the DibFrameBuffer::setProperties() function.");
}

void DibFrameBuffer::setBuffer(void*) {
  throw Exception(L"Wrong: You shouln't use the DibFrameBuffer::setBuffer() function.");
}

// From here on calls are forwarded to the inner buffer. The FrameBuffer state inherited by this
// object is not the one that holds the pixels, so a virtual method added to FrameBuffer needs a
// forwarder here, or it would work on that other state.
void DibFrameBuffer::setColor(uint8_t red, uint8_t green, uint8_t blue) { m_frameBuffer.setColor(red, green, blue); }
void DibFrameBuffer::fillRect(const Rect* rect, uint32_t pixel) { m_frameBuffer.fillRect(rect, pixel); }
bool DibFrameBuffer::isEqualTo(const FrameBuffer* other) const { return m_frameBuffer.isEqualTo(other); }
bool DibFrameBuffer::copyFrom(const FrameBuffer* source, int x, int y) { return m_frameBuffer.copyFrom(source, x, y); }
bool DibFrameBuffer::copyRectFrom(const Rect* rect, const FrameBuffer* source, int x, int y) {
  return m_frameBuffer.copyRectFrom(rect, source, x, y);
}
bool DibFrameBuffer::overlay(const Rect* rect, const FrameBuffer* source, int x, int y, const uint8_t* mask) {
  return m_frameBuffer.overlay(rect, source, x, y, mask);
}
void DibFrameBuffer::move(const Rect* rect, int x, int y) { m_frameBuffer.move(rect, x, y); }
bool DibFrameBuffer::compareRect(const Rect* rect, const FrameBuffer* source, int x, int y) const {
  return m_frameBuffer.compareRect(rect, source, x, y);
}
Dimension DibFrameBuffer::getDimension() const { return m_frameBuffer.getDimension(); }
PixelFormat DibFrameBuffer::getPixelFormat() const { return m_frameBuffer.getPixelFormat(); }
uint16_t DibFrameBuffer::getBitsPerPixel() const { return m_frameBuffer.getBitsPerPixel(); }
uint16_t DibFrameBuffer::getBytesPerPixel() const { return m_frameBuffer.getBytesPerPixel(); }
void* DibFrameBuffer::getBuffer() const { return m_frameBuffer.getBuffer(); }
void* DibFrameBuffer::getPixelAddress(int x, int y) const { return m_frameBuffer.getPixelAddress(x, y); }
size_t DibFrameBuffer::getBufferSize() const { return m_frameBuffer.getBufferSize(); }
size_t DibFrameBuffer::getBytesPerRow() const { return m_frameBuffer.getBytesPerRow(); }
