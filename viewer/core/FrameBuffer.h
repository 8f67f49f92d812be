// An in-memory picture in an RFB pixel format: rows one after the other without padding, each
// pixel in bytes-per-pixel bytes in the machine's byte order. Not locked: the owner's
// frame-buffer lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/core/Dimension.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/Rect.h"

class FrameBuffer {
 public:
  // A larger picture is refused (the allocation reports false): sizes come from the server, and
  // no real desktop needs more than this.
  static constexpr size_t kMaxBufferSize = 256u * 1024 * 1024;

  FrameBuffer();
  virtual ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Reallocating operations store the new shape, free the old pixels and allocate undefined new
  // ones; they return false when the buffer could not be allocated (it is then absent).
  virtual bool assignProperties(const FrameBuffer* source);
  virtual bool clone(const FrameBuffer* source);
  virtual void setColor(uint8_t red, uint8_t green, uint8_t blue);
  virtual void fillRect(const Rect* rect, uint32_t pixel);
  virtual bool isEqualTo(const FrameBuffer* other) const;
  virtual bool copyFrom(const FrameBuffer* source, int x, int y);
  // Copies the source's pixels at (x, y) into rect; both sides are clipped. False, and nothing
  // copied, when the formats differ.
  virtual bool copyRectFrom(const Rect* rect, const FrameBuffer* source, int x, int y);
  // As copyRectFrom, but only the source pixels whose bit is set in the source's mask
  // (((source width + 7) / 8) bytes per row, most significant bit leftmost).
  virtual bool overlay(const Rect* rect, const FrameBuffer* source, int x, int y, const uint8_t* mask);
  // Copies the area at (x, y) of this buffer to rect, overlap-safe.
  virtual void move(const Rect* rect, int x, int y);
  virtual bool compareRect(const Rect* rect, const FrameBuffer* source, int x, int y) const;
  virtual bool setDimension(const Rect* rect);
  virtual bool setDimension(const Dimension* dimension);
  virtual void setDimensionWithoutResize(const Rect* rect);
  virtual void setPixelFormatWithoutResize(const PixelFormat* format);
  virtual void setPropertiesWithoutResize(const Dimension* dimension, const PixelFormat* format);
  virtual Dimension getDimension() const;
  virtual bool setPixelFormat(const PixelFormat* format);
  virtual PixelFormat getPixelFormat() const;
  virtual bool setProperties(const Rect* rect, const PixelFormat* format);
  virtual bool setProperties(const Dimension* dimension, const PixelFormat* format);
  virtual uint16_t getBitsPerPixel() const;
  virtual uint16_t getBytesPerPixel() const;
  // Takes the given buffer (allocated with new uint8_t[]) and frees it later. The previous
  // buffer is freed unless it was attached with attachBuffer.
  virtual void setBuffer(void* buffer);
  virtual void* getBuffer() const;
  // No bounds check: callers check their rectangle against getDimension() first.
  virtual void* getPixelAddress(int x, int y) const;
  virtual size_t getBufferSize() const;
  virtual size_t getBytesPerRow() const;

  // Uses memory that someone else owns (a DIB section's bits); null detaches it. Never freed here.
  void attachBuffer(void* buffer);

  // The whole buffer as a rectangle at the origin.
  Rect getRect() const { return Rect(getDimension()); }
  // True when rect is non-empty-or-empty and lies wholly inside the buffer.
  bool contains(const Rect& rect) const { return rect.isInside(getRect()); }

  // Buffer size for a shape, or 0 when a side is 0 or less, saturating past kMaxBufferSize.
  static size_t bufferSizeFor(const Dimension& dimension, const PixelFormat& format);

 protected:
  bool resizeBuffer();
  void freeBuffer();
  // The pixel value's bytes-per-pixel low bytes, in machine order.
  static void storePixel(uint8_t* target, uint32_t pixel, int bytesPerPixel);

  Dimension m_dimension;
  PixelFormat m_pixelFormat;
  static constexpr size_t kCacheLine = 64;
  uint8_t* m_buffer = nullptr;
  bool m_ownsBuffer = true;
  bool m_lineAligned = false;  // allocated here on a cache line (freed as such)
};
