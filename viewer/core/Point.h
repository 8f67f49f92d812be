// A position in pixels.
#pragma once

#include <cstdint>

// Starts at the origin; two points are equal when both coordinates match.
struct Point {
  int32_t x = 0;
  int32_t y = 0;

  Point() = default;
  Point(int32_t px, int32_t py) : x(px), y(py) {}
  bool operator==(const Point& other) const = default;
};
