// A memory bitmap in a given pixel format, selected into a memory device context compatible
// with a window's (or the screen's) context, so that it can be stretched onto the window.
#pragma once

#include "viewer/core/Dimension.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/Rect.h"
#include "viewer/core/WindowsScreen.h"
#include "windows.h"

class DibSection {
 public:
  // window null: the whole screen. Throws SystemException when a step fails, after releasing
  // what was made before it.
  DibSection(const PixelFormat* pixelFormat, const Dimension* dimension, HWND window);
  virtual ~DibSection();
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  void* getBuffer() const { return m_bits; }
  HDC getMemoryDC() const { return m_memoryDC; }
  // Stretches source (bitmap pixels) onto destination (window pixels); throws Exception on failure.
  void stretchBlt(const Rect* source, const Rect* destination);

 private:
  void release();

  HWND m_window = nullptr;
  HDC m_targetDC = nullptr;
  bool m_isOwnTargetDC = false;
  HDC m_memoryDC = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  void* m_bits = nullptr;
  int m_targetX = 0;
  int m_targetY = 0;
  WindowsScreen m_screen;
};
