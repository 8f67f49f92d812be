/*
 * Converts between window pixels and frame-buffer pixels with one integer fraction that ratio()
 * derives from the scale, the window size and the screen size. setStartPoint() works out the
 * visible part of the frame buffer and, through scaleRect(), the margins that getScaledRect() and
 * transformPoint() read afterwards. setWindow() and setScale() only store their values, so the
 * visible part follows at the next setStartPoint() or setScreenResolution() call.
 */
#include "viewer/core/ScaleManager.h"

#include <algorithm>

ScaleManager::ScaleManager() = default;

ScaleManager::~ScaleManager() = default;

void ScaleManager::setWindow(const Rect* clientRect) {
  m_windowWidth = clientRect->getWidth();
  m_windowHeight = clientRect->getHeight();
}

void ScaleManager::setScale(int scale) { m_scale = scale; }

void ScaleManager::setScreenResolution(int width, int height) {
  m_screenWidth = width;
  m_screenHeight = height;
  int w = std::max(width, 1), h = std::max(height, 1);
  while (w % 2 == 0 && h % 2 == 0) {
    w /= 2;
    h /= 2;
  }
  m_reducedWidth = w;
  m_reducedHeight = h;
  // The last requested origin is applied again, because the new size can change how far the view
  // must be pushed back from the edges.
  setStartPoint(m_requestedX, m_requestedY);
}

void ScaleManager::ratio(int64_t* numerator, int64_t* denominator) const {
  int64_t n, d;
  if (m_scale >= 0) {
    n = m_scale;
    d = 100;
  } else if (int64_t(m_windowHeight) * m_screenWidth < int64_t(m_windowWidth) * m_screenHeight) {
    n = m_windowHeight;
    d = m_screenHeight;
  } else {
    // The smaller of the two ratios wins, so the whole picture fits. An 800 x 600 window on a 1920
    // x 1080 screen compares 600 * 1920 with 800 * 1080 and takes 800 / 1920.
    n = m_windowWidth;
    d = m_screenWidth;
  }
  // An empty window or frame buffer must not divide by zero: treat it as 1:1.
  if (n <= 0 || d <= 0) n = d = 1;
  *numerator = n;
  *denominator = d;
}

Rect ScaleManager::scaleRect(const Rect* rect, bool updateMargins) {
  int64_t n, d;
  ratio(&n, &d);
  // Left and top round down, right and bottom round up, so that partly covered pixels are
  // included: at 50 percent, 3 to 5 becomes 1 to 3.
  Rect r(static_cast<int32_t>(rect->left * n / d), static_cast<int32_t>(rect->top * n / d),
         static_cast<int32_t>((rect->right * n + d - 1) / d), static_cast<int32_t>((rect->bottom * n + d - 1) / d));
  if (updateMargins) {
    int w = r.getWidth(), h = r.getHeight();
    m_marginX = w < m_windowWidth ? (m_windowWidth - w) / 2 : 0;
    m_marginY = h < m_windowHeight ? (m_windowHeight - h) / 2 : 0;
  }
  return r;
}

void ScaleManager::setStartPoint(int x, int y) {
  int originX = 0, originY = 0, width, height;
  if (m_scale <= 0) {
    width = m_screenWidth;
    height = m_screenHeight;
  } else {
    // Window pixels are turned back into frame-buffer pixels: at 200 percent an 800 pixel wide
    // window shows 400 columns.
    width = static_cast<int>(int64_t(m_windowWidth) * 100 / m_scale);
    height = static_cast<int>(int64_t(m_windowHeight) * 100 / m_scale);
    originX = static_cast<int>(int64_t(x) * 100 / m_scale);
    originY = static_cast<int>(int64_t(y) * 100 / m_scale);
  }
  // Kept as requested, before clipping, for setScreenResolution() to use again.
  m_requestedX = x;
  m_requestedY = y;
  m_viewedRect = Rect::fromSize(originX, originY, width, height);
  if (m_viewedRect.right > m_screenWidth) {
    m_viewedRect.right = m_screenWidth;
    // The view slides back instead of shrinking: 400 columns from 800 on a 1000 wide screen become
    // 600 to 1000. A view wider than the screen starts at 0.
    m_viewedRect.left = std::max(0, m_screenWidth - width);
  }
  if (m_viewedRect.bottom > m_screenHeight) {
    m_viewedRect.bottom = m_screenHeight;
    m_viewedRect.top = std::max(0, m_screenHeight - height);
  }
  scaleRect(&m_viewedRect, true);
}

Rect ScaleManager::getDestinationRect() {
  // This call refreshes the margins that the return line reads, so it must come first.
  Rect scaled = scaleRect(&m_viewedRect, true);
  return Rect::fromSize(m_marginX, m_marginY, scaled.getWidth(), scaled.getHeight());
}

Rect ScaleManager::getScaledRect(const Rect* frameBufferRect) {
  Rect r = *frameBufferRect;
  // The shift is in frame-buffer pixels and must precede scaling; the margins are window pixels
  // and are added after it. Passing false keeps the margins of the whole view, which a small
  // rectangle would otherwise replace with its own.
  r.shift(-m_viewedRect.left, -m_viewedRect.top);
  Rect scaled = scaleRect(&r, false);
  scaled.shift(m_marginX, m_marginY);
  return scaled;
}

void ScaleManager::transformPoint(const Point* p, uint16_t* x, uint16_t* y) const {
  int64_t n, d;
  // The inverse of getScaledRect(): margin off, divide by the scale, add the view's origin. At 200
  // percent with margin 10 and view left 50, window x 110 gives 100.
  ratio(&n, &d);
  *x = static_cast<uint16_t>((int64_t(p->x) - m_marginX) * d / n + m_viewedRect.left);
  *y = static_cast<uint16_t>((int64_t(p->y) - m_marginY) * d / n + m_viewedRect.top);
}
