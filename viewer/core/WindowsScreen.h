// The screen's pixel format (from the bitmap selected into the screen's device context) and the
// virtual-screen rectangle across all monitors.
#pragma once

#include "viewer/core/PixelFormat.h"
#include "viewer/core/Rect.h"

class WindowsScreen {
 public:
  // Throws Exception when the screen cannot be queried.
  WindowsScreen();
  virtual ~WindowsScreen();

  void update();
  PixelFormat getPixelFormat() const { return m_pixelFormat; }
  Rect getDesktopRect() const { return m_virtualDesktop; }

 private:
  void readPixelFormat();

  PixelFormat m_pixelFormat;
  Rect m_virtualDesktop;
};
