// A rectangle as left, top, right, bottom (right and bottom exclusive), signed 32-bit. The
// arithmetic is done in 64 bits so that coordinates read from a peer cannot overflow it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "viewer/core/Dimension.h"

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  Rect() = default;
  Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  explicit Rect(const Dimension& d) : left(0), top(0), right(d.width), bottom(d.height) {}
  static Rect fromSize(int32_t x, int32_t y, int32_t width, int32_t height) {
    return Rect(x, y, clamp32(int64_t(x) + width), clamp32(int64_t(y) + height));
  }

  int32_t getWidth() const { return clamp32(int64_t(right) - left); }
  int32_t getHeight() const { return clamp32(int64_t(bottom) - top); }
  Dimension getDimension() const { return Dimension(getWidth(), getHeight()); }
  int64_t area() const { return isEmpty() ? 0 : (int64_t(right) - left) * (int64_t(bottom) - top); }
  bool isEmpty() const { return right <= left || bottom <= top; }

  void setRect(int32_t l, int32_t t, int32_t r, int32_t b) { *this = Rect(l, t, r, b); }
  void move(int32_t x, int32_t y) {
    int32_t w = getWidth(), h = getHeight();
    left = x;
    top = y;
    right = clamp32(int64_t(x) + w);
    bottom = clamp32(int64_t(y) + h);
  }
  void shift(int32_t dx, int32_t dy) {
    left = clamp32(int64_t(left) + dx);
    right = clamp32(int64_t(right) + dx);
    top = clamp32(int64_t(top) + dy);
    bottom = clamp32(int64_t(bottom) + dy);
  }

  // All zero when the two do not overlap.
  Rect intersection(const Rect& other) const {
    Rect r(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom));
    return r.isEmpty() ? Rect() : r;
  }
  // True when this rectangle lies wholly inside other (an empty one counts as inside).
  bool isInside(const Rect& other) const {
    return isEmpty() || (left >= other.left && top >= other.top && right <= other.right && bottom <= other.bottom);
  }

  bool operator==(const Rect& other) const = default;

 private:
  static int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
};
