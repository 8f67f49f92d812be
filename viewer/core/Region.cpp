#include "viewer/core/Region.h"

#include <algorithm>
#include <new>

namespace {

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// pixman reports a failed allocation by returning false and leaving the region broken; a region
// is only a list of areas to repaint, so running out of memory is reported as for the rest of C++.
void Check(pixman_bool_t ok) {
  if (!ok) throw std::bad_alloc();
}

}  // namespace

Region::Region() { pixman_region_init(&m_region); }

Region::Region(const Rect& rect) {
  pixman_region_init(&m_region);
  addRect(rect);
}

Region::Region(const Region& other) {
  pixman_region_init(&m_region);
  Check(pixman_region_copy(&m_region, const_cast<pixman_region16_t*>(&other.m_region)));
}

Region& Region::operator=(const Region& other) {
  if (this != &other) Check(pixman_region_copy(&m_region, const_cast<pixman_region16_t*>(&other.m_region)));
  return *this;
}

Region::~Region() { pixman_region_fini(&m_region); }

void Region::clear() {
  pixman_region_fini(&m_region);
  pixman_region_init(&m_region);
}

void Region::addRect(const Rect& rect) {
  int16_t left = Clamp16(rect.left), top = Clamp16(rect.top);
  int16_t right = Clamp16(rect.right), bottom = Clamp16(rect.bottom);
  if (right <= left || bottom <= top) return;
  Check(pixman_region_union_rect(&m_region, &m_region, left, top, static_cast<unsigned>(right - left),
                                 static_cast<unsigned>(bottom - top)));
}

void Region::add(const Region& other) {
  Check(pixman_region_union(&m_region, &m_region, const_cast<pixman_region16_t*>(&other.m_region)));
}

bool Region::isEmpty() const { return !pixman_region_not_empty(const_cast<pixman_region16_t*>(&m_region)); }

void Region::getRectVector(std::vector<Rect>* rects) const {
  rects->clear();
  int count = 0;
  const pixman_box16_t* boxes = pixman_region_rectangles(const_cast<pixman_region16_t*>(&m_region), &count);
  rects->reserve(count);
  for (int i = 0; i < count; ++i) rects->emplace_back(boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2);
}
