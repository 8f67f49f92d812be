// A set of rectangles kept as y-x banded boxes with 16-bit coordinates (pixman's 16-bit region).
// Coordinates outside the 16-bit range are clamped to it; RFB coordinates are 16-bit anyway.
#pragma once

#include <vector>

#include <pixman.h>

#include "viewer/core/Rect.h"

class Region {
 public:
  Region();
  explicit Region(const Rect& rect);
  Region(const Region& other);
  Region& operator=(const Region& other);
  virtual ~Region();

  void clear();
  void addRect(const Rect& rect);
  void add(const Region& other);
  bool isEmpty() const;
  // The rectangles in band order: top to bottom, left to right within a band.
  void getRectVector(std::vector<Rect>* rects) const;

 private:
  pixman_region16_t m_region;
};
