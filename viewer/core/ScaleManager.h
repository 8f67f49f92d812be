// Maps between window pixels and frame-buffer pixels for a scale in percent or fit-to-window,
// keeps the visible part of the frame buffer and the margins that centre a smaller picture.
#pragma once

#include <cstdint>

#include "viewer/core/Point.h"
#include "viewer/core/Rect.h"

class ScaleManager {
 public:
  static constexpr int kFitWindow = -1;

  ScaleManager();
  virtual ~ScaleManager();

  void setWindow(const Rect* clientRect);
  // A percentage above 0, or kFitWindow.
  void setScale(int scale);
  void setScreenResolution(int width, int height);
  void setStartPoint(int x, int y);

  Rect scaleRect(const Rect* rect, bool updateMargins);
  Rect getDestinationRect();
  Rect getScaledRect(const Rect* frameBufferRect);
  // Window point to frame-buffer point, each coordinate kept as 16 bits.
  void transformPoint(const Point* windowPoint, uint16_t* x, uint16_t* y) const;

  Rect getViewedRect() const { return m_viewedRect; }
  int getMarginX() const { return m_marginX; }
  int getMarginY() const { return m_marginY; }

 private:
  // The ratio numerator / denominator; never 0 / 0.
  void ratio(int64_t* numerator, int64_t* denominator) const;

  int m_windowWidth = 0;
  int m_windowHeight = 0;
  Rect m_viewedRect;
  int m_marginX = 0;
  int m_marginY = 0;
  int m_requestedX = 0;
  int m_requestedY = 0;
  int m_screenWidth = 0;
  int m_screenHeight = 0;
  int m_reducedWidth = 1;
  int m_reducedHeight = 1;
  int m_scale = 100;
};
