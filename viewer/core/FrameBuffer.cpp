/*
 * Keeps a pixel buffer together with the shape and format that say how to read it, and copies,
 * fills and compares rectangles in it. The setters that reallocate store the new shape first and
 * then go through resizeBuffer(), which sizes the memory from those fields. The pixel operations
 * that take a source first clip both sides with ClipPair() and then work row by row through
 * getPixelAddress(). Two flags record who owns the memory and how it was allocated, and
 * freeBuffer() depends on both.
 */
#include "viewer/core/FrameBuffer.h"

#include <cstring>
#include <new>

namespace {

// Clips the destination to dest's bounds and the source area to source's bounds and carries each
// clip over to the other side. Returns false when nothing is left.
bool ClipPair(const Rect& rect, const Rect& destBounds, int x, int y, const Rect& sourceBounds, Rect* dst, Rect* src) {
  // Example across: rect from -2 to 8, x = 5, a destination and a source each 10 wide. The
  // destination clips to 0..8, the offset is 5 - (-2) = 7, so the source area is 7..15 and clips
  // to 7..10. Shifted back by 7 the destination is 0..3, and both sides are 3 wide.
  Rect d = rect.intersection(destBounds);
  if (d.isEmpty()) return false;
  // Taken from the unclipped rect, since (x, y) belongs to its corner and not to the clipped one;
  // 64 bits keep the difference from overflowing.
  int64_t dx = int64_t(x) - rect.left;
  int64_t dy = int64_t(y) - rect.top;
  Rect s = d;
  s.shift(static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
          static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
  s = s.intersection(sourceBounds);
  if (s.isEmpty()) return false;
  d = s;
  d.shift(static_cast<int32_t>(-dx), static_cast<int32_t>(-dy));
  *dst = d;
  *src = s;
  return true;
}

}  // namespace

FrameBuffer::FrameBuffer() = default;

FrameBuffer::~FrameBuffer() { freeBuffer(); }

void FrameBuffer::freeBuffer() {
  // Memory from the aligned operator new[] must go back through the aligned delete, and a buffer
  // handed over with setBuffer() through delete[]. An attached buffer is only forgotten.
  if (m_ownsBuffer && m_lineAligned) {
    ::operator delete[](m_buffer, std::align_val_t(kCacheLine));
  } else if (m_ownsBuffer) {
    delete[] m_buffer;
  }
  m_buffer = nullptr;
  m_ownsBuffer = true;
  m_lineAligned = false;
}

size_t FrameBuffer::bufferSizeFor(const Dimension& d, const PixelFormat& f) {
  if (d.width <= 0 || d.height <= 0) return 0;
  uint64_t bits = uint64_t(d.width) * uint64_t(d.height) * f.bitsPerPixel;
  uint64_t bytes = bits / 8;
  // One past the limit stands for every larger size, and resizeBuffer() refuses it.
  return bytes > kMaxBufferSize ? kMaxBufferSize + 1 : static_cast<size_t>(bytes);
}

bool FrameBuffer::resizeBuffer() {
  freeBuffer();
  size_t size = bufferSizeFor(m_dimension, m_pixelFormat);
  // An empty shape is a success without a buffer, so the pixel operations test m_buffer for null
  // as well.
  if (size == 0) return true;
  if (size > kMaxBufferSize) return false;
  // On a cache line's start: a row of a 16-pixel tile at 32 bits is then one line, not two.
  m_buffer = static_cast<uint8_t*>(::operator new[](size, std::align_val_t(kCacheLine), std::nothrow));
  m_lineAligned = m_buffer != nullptr;
  return m_buffer != nullptr;
}

void FrameBuffer::storePixel(uint8_t* target, uint32_t pixel, int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: *target = static_cast<uint8_t>(pixel); break;
    case 2: {
      // Narrowing first picks the low two bytes whatever the machine's byte order; memcpy then
      // allows a target that is not aligned for the type.
      uint16_t v = static_cast<uint16_t>(pixel);
      std::memcpy(target, &v, 2);
      break;
    }
    case 4: std::memcpy(target, &pixel, 4); break;
    default: break;
  }
}

bool FrameBuffer::assignProperties(const FrameBuffer* source) {
  m_dimension = source->getDimension();
  m_pixelFormat = source->getPixelFormat();
  return resizeBuffer();
}

bool FrameBuffer::clone(const FrameBuffer* source) {
  if (!assignProperties(source)) return false;
  size_t size = getBufferSize();
  // When the source has a shape but no buffer, the clone succeeds with undefined pixels.
  if (size > 0 && source->getBuffer()) std::memcpy(m_buffer, source->getBuffer(), size);
  return true;
}

void FrameBuffer::setColor(uint8_t red, uint8_t green, uint8_t blue) {
  const PixelFormat& f = m_pixelFormat;
  // Scales each channel from 0..255 to 0..max, rounding down: with a maximum of 31, the value 128
  // gives 31 * 128 / 255 = 15, and 255 gives exactly 31.
  uint32_t pixel = (uint32_t(f.redMax) * red / 255) << f.redShift | (uint32_t(f.greenMax) * green / 255) << f.greenShift |
                   (uint32_t(f.blueMax) * blue / 255) << f.blueShift;
  Rect all = getRect();
  fillRect(&all, pixel);
}

void FrameBuffer::fillRect(const Rect* rect, uint32_t pixel) {
  Rect r = rect->intersection(getRect());
  if (r.isEmpty() || !m_buffer) return;
  int bpp = getBytesPerPixel();
  size_t rowBytes = size_t(r.getWidth()) * bpp;
  uint8_t* first = static_cast<uint8_t*>(getPixelAddress(r.left, r.top));
  if (bpp == 1) {
    std::memset(first, static_cast<uint8_t>(pixel), rowBytes);
  } else {
    // Only the first row is built pixel by pixel; the loop below copies it to the others.
    for (int x = 0; x < r.getWidth(); ++x) storePixel(first + size_t(x) * bpp, pixel, bpp);
  }
  size_t stride = getBytesPerRow();
  for (int y = 1; y < r.getHeight(); ++y) std::memcpy(first + stride * y, first, rowBytes);
}

bool FrameBuffer::isEqualTo(const FrameBuffer* other) const {
  // Compares shape and format only; compareRect() compares pixels.
  return m_dimension == other->getDimension() && m_pixelFormat.isEqualTo(other->getPixelFormat());
}

bool FrameBuffer::copyFrom(const FrameBuffer* source, int x, int y) {
  Rect all = getRect();
  return copyRectFrom(&all, source, x, y);
}

bool FrameBuffer::copyRectFrom(const Rect* rect, const FrameBuffer* source, int x, int y) {
  if (!m_pixelFormat.isEqualTo(source->getPixelFormat())) return false;
  Rect dst, src;
  // Nothing left to copy counts as success; false is kept for differing formats.
  if (!ClipPair(*rect, getRect(), x, y, source->getRect(), &dst, &src)) return true;
  if (!m_buffer || !source->getBuffer()) return true;
  size_t rowBytes = size_t(dst.getWidth()) * getBytesPerPixel();
  for (int row = 0; row < dst.getHeight(); ++row) {
    // memmove covers an overlap within one row only. For overlapping rows of one buffer use
    // move(), which also chooses the row order.
    std::memmove(getPixelAddress(dst.left, dst.top + row), source->getPixelAddress(src.left, src.top + row), rowBytes);
  }
  return true;
}

bool FrameBuffer::overlay(const Rect* rect, const FrameBuffer* source, int x, int y, const uint8_t* mask) {
  if (!m_pixelFormat.isEqualTo(source->getPixelFormat())) return false;
  int bpp = getBytesPerPixel();
  if (bpp != 1 && bpp != 2 && bpp != 4) return false;
  Rect dst, src;
  if (!ClipPair(*rect, getRect(), x, y, source->getRect(), &dst, &src)) return true;
  if (!m_buffer || !source->getBuffer() || !mask) return true;
  // The mask is laid out for the whole source, not for the clipped area, so it is indexed with
  // source coordinates. A source 10 pixels wide has (10 + 7) / 8 = 2 bytes a row, and column 10 -
  // 1 = 9 is bit 0x80 >> 1 = 0x40 of byte 1.
  size_t maskStride = (size_t(source->getDimension().width) + 7) / 8;
  for (int row = 0; row < dst.getHeight(); ++row) {
    int sy = src.top + row;
    const uint8_t* maskRow = mask + maskStride * sy;
    uint8_t* out = static_cast<uint8_t*>(getPixelAddress(dst.left, dst.top + row));
    const uint8_t* in = static_cast<const uint8_t*>(source->getPixelAddress(src.left, sy));
    for (int col = 0; col < dst.getWidth(); ++col) {
      int sx = src.left + col;
      if (maskRow[sx >> 3] & (0x80 >> (sx & 7))) std::memcpy(out + size_t(col) * bpp, in + size_t(col) * bpp, bpp);
    }
  }
  return true;
}

void FrameBuffer::move(const Rect* rect, int x, int y) {
  Rect dst, src;
  if (!ClipPair(*rect, getRect(), x, y, getRect(), &dst, &src) || !m_buffer) return;
  size_t rowBytes = size_t(dst.getWidth()) * getBytesPerPixel();
  int height = dst.getHeight();
  // Rows are copied in the order that reads each one before it is overwritten. Moving an area down
  // by one row from the top would replace row 1 with row 0 before row 1 was read, so that case
  // runs from the bottom up. With equal tops either order works, as memmove handles the overlap
  // inside a row.
  if (dst.top < src.top) {
    for (int row = 0; row < height; ++row) {
      std::memmove(getPixelAddress(dst.left, dst.top + row), getPixelAddress(src.left, src.top + row), rowBytes);
    }
  } else {
    for (int row = height - 1; row >= 0; --row) {
      std::memmove(getPixelAddress(dst.left, dst.top + row), getPixelAddress(src.left, src.top + row), rowBytes);
    }
  }
}

bool FrameBuffer::compareRect(const Rect* rect, const FrameBuffer* source, int x, int y) const {
  if (!m_pixelFormat.isEqualTo(source->getPixelFormat())) return false;
  Rect dst, src;
  // Parts outside either buffer are not compared, and an empty overlap counts as equal.
  if (!ClipPair(*rect, getRect(), x, y, source->getRect(), &dst, &src)) return true;
  // With a buffer absent the two are equal only if both are absent.
  if (!m_buffer || !source->getBuffer()) return m_buffer == source->getBuffer();
  size_t rowBytes = size_t(dst.getWidth()) * getBytesPerPixel();
  for (int row = 0; row < dst.getHeight(); ++row) {
    if (std::memcmp(getPixelAddress(dst.left, dst.top + row), source->getPixelAddress(src.left, src.top + row),
                    rowBytes) != 0) {
      return false;
    }
  }
  return true;
}

bool FrameBuffer::setDimension(const Rect* rect) {
  m_dimension = rect->getDimension();
  return resizeBuffer();
}

bool FrameBuffer::setDimension(const Dimension* dimension) {
  m_dimension = *dimension;
  return resizeBuffer();
}

// Leaves the memory as it is while getPixelAddress() and getBufferSize() use the new shape at
// once, so the buffer must fit that shape before pixels are touched.
void FrameBuffer::setDimensionWithoutResize(const Rect* rect) { m_dimension = rect->getDimension(); }

void FrameBuffer::setPixelFormatWithoutResize(const PixelFormat* format) { m_pixelFormat = *format; }

void FrameBuffer::setPropertiesWithoutResize(const Dimension* dimension, const PixelFormat* format) {
  m_dimension = *dimension;
  m_pixelFormat = *format;
}

Dimension FrameBuffer::getDimension() const { return m_dimension; }

bool FrameBuffer::setPixelFormat(const PixelFormat* format) {
  m_pixelFormat = *format;
  return resizeBuffer();
}

PixelFormat FrameBuffer::getPixelFormat() const { return m_pixelFormat; }

bool FrameBuffer::setProperties(const Rect* rect, const PixelFormat* format) {
  m_dimension = rect->getDimension();
  m_pixelFormat = *format;
  return resizeBuffer();
}

bool FrameBuffer::setProperties(const Dimension* dimension, const PixelFormat* format) {
  m_dimension = *dimension;
  m_pixelFormat = *format;
  return resizeBuffer();
}

uint16_t FrameBuffer::getBitsPerPixel() const { return m_pixelFormat.bitsPerPixel; }

uint16_t FrameBuffer::getBytesPerPixel() const { return m_pixelFormat.bitsPerPixel / 8; }

void FrameBuffer::setBuffer(void* buffer) {
  // Also clears m_lineAligned, so that the new buffer is later freed with delete[].
  freeBuffer();
  m_buffer = static_cast<uint8_t*>(buffer);
  m_ownsBuffer = true;
}

void FrameBuffer::attachBuffer(void* buffer) {
  freeBuffer();
  m_buffer = static_cast<uint8_t*>(buffer);
  // Must follow freeBuffer(), which sets the flag back to true; otherwise the owner's memory would
  // be freed here.
  m_ownsBuffer = false;
}

void* FrameBuffer::getBuffer() const { return m_buffer; }

void* FrameBuffer::getPixelAddress(int x, int y) const {
  // At x = 3, y = 2 in a picture 10 wide with 4 bytes a pixel the offset is (3 + 2 * 10) * 4 = 92.
  return m_buffer + (size_t(x) + size_t(y) * size_t(m_dimension.width)) * getBytesPerPixel();
}

size_t FrameBuffer::getBufferSize() const { return bufferSizeFor(m_dimension, m_pixelFormat); }

size_t FrameBuffer::getBytesPerRow() const { return size_t(m_pixelFormat.bitsPerPixel) * m_dimension.width / 8; }
