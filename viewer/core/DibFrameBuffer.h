// The window's drawing surface: a frame buffer whose pixels are a DIB section's bits. Its shape is
// set only through setProperties(dimension, format, window); every operation that would replace
// the memory or its shape in another way is refused with an Exception.
#pragma once

#include "viewer/core/DibSection.h"
#include "viewer/core/FrameBuffer.h"
#include "windows.h"

class DibFrameBuffer : public FrameBuffer {
 public:
  DibFrameBuffer();
  ~DibFrameBuffer() override;

  bool assignProperties(const FrameBuffer* source) override;
  bool clone(const FrameBuffer* source) override;
  void setColor(uint8_t red, uint8_t green, uint8_t blue) override;
  void fillRect(const Rect* rect, uint32_t pixel) override;
  bool isEqualTo(const FrameBuffer* other) const override;
  bool copyFrom(const FrameBuffer* source, int x, int y) override;
  bool copyRectFrom(const Rect* rect, const FrameBuffer* source, int x, int y) override;
  bool overlay(const Rect* rect, const FrameBuffer* source, int x, int y, const uint8_t* mask) override;
  void move(const Rect* rect, int x, int y) override;
  bool compareRect(const Rect* rect, const FrameBuffer* source, int x, int y) const override;
  bool setDimension(const Rect* rect) override;
  bool setDimension(const Dimension* dimension) override;
  void setDimensionWithoutResize(const Rect* rect) override;
  void setPixelFormatWithoutResize(const PixelFormat* format) override;
  void setPropertiesWithoutResize(const Dimension* dimension, const PixelFormat* format) override;
  Dimension getDimension() const override;
  bool setPixelFormat(const PixelFormat* format) override;
  PixelFormat getPixelFormat() const override;
  bool setProperties(const Rect* rect, const PixelFormat* format) override;
  bool setProperties(const Dimension* dimension, const PixelFormat* format) override;
  uint16_t getBitsPerPixel() const override;
  uint16_t getBytesPerPixel() const override;
  void setBuffer(void* buffer) override;
  void* getBuffer() const override;
  void* getPixelAddress(int x, int y) const override;
  size_t getBufferSize() const override;
  size_t getBytesPerRow() const override;

  // Replaces the DIB section with one of this shape for window (null: the screen). Throws
  // SystemException when the section cannot be made; the buffer is then empty.
  virtual void setProperties(const Dimension* dimension, const PixelFormat* pixelFormat, HWND window);

  // Throws Exception when no DIB section has been made yet.
  void checkDibValid() const;
  void stretchBlt(const Rect* source, const Rect* destination);

 private:
  void releaseDib();

  FrameBuffer m_frameBuffer;
  DibSection* m_dibSection = nullptr;
};
