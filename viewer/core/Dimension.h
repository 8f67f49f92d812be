// A width and a height (signed 32-bit): the size of a frame buffer or a rectangle.
#pragma once

#include <cstdint>

struct Dimension {
  int32_t width = 0;
  int32_t height = 0;

  Dimension() = default;
  Dimension(int32_t w, int32_t h) : width(w), height(h) {}

  int64_t area() const { return width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const Dimension& other) const = default;
};
