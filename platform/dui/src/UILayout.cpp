/*
 * Turns a container's rectangle and its children's size wishes into child rectangles, without
 * touching any control or keeping state between calls. Children are either placed one after
 * another along an axis or laid over each other in the same area, while floating ones are
 * positioned from the container's outer rectangle. Results keep the input order and indices, and
 * an invisible child keeps an all-zero rectangle.
 */
#include "dui/UILayout.h"

#include <algorithm>

namespace DuiLib::layout {
namespace {

// Along and across the axis.
int Along(const SIZE& s, bool vertical) { return vertical ? s.cy : s.cx; }
// Across is the other axis: for a vertical layout, Along reads cy and this reads cx. These helpers
// let Linear() handle both directions with one body.
int Across(const SIZE& s, bool vertical) { return vertical ? s.cx : s.cy; }
int PadBefore(const RECT& p, bool vertical) { return vertical ? p.top : p.left; }
int PadAfter(const RECT& p, bool vertical) { return vertical ? p.bottom : p.right; }
int PadAcrossBefore(const RECT& p, bool vertical) { return vertical ? p.left : p.top; }
int PadAcrossAfter(const RECT& p, bool vertical) { return vertical ? p.right : p.bottom; }

// The minimum wins over a smaller maximum: Clamp(50, 80, 60) gives 80. Raising high first is
// required, because std::clamp is undefined when its bounds are reversed.
int Clamp(int value, int low, int high) {
  if (high < low) high = low;
  return std::clamp(value, low, high);
}

// Sizes, paddings and positions come from layout files: each is bounded far beyond any screen,
// so that the sums over a container's children can never overflow.
constexpr int kMaxLayoutValue = 1 << 16;
// Negative values are kept down to the same limit, so 100000 becomes 65536 and -5 stays -5.
int Bound(int v) { return std::clamp(v, -kMaxLayoutValue, kMaxLayoutValue); }
SIZE Bound(SIZE s) { return SIZE{Bound(s.cx), Bound(s.cy)}; }
RECT Bound(RECT r) { return RECT{Bound(r.left), Bound(r.top), Bound(r.right), Bound(r.bottom)}; }
Child Bound(Child c) {
  c.fixed = Bound(c.fixed);
  c.minSize = Bound(c.minSize);
  c.maxSize = Bound(c.maxSize);
  c.padding = Bound(c.padding);
  c.floatPos = Bound(c.floatPos);
  return c;
}

}  // namespace

// An inset larger than the rectangle collapses it at the inset left or top edge: 0 to 10 with 8 on
// both sides gives 8 to 8, never a negative width.
RECT Deflate(RECT rc, RECT inset) {
  rc = Bound(rc);
  inset = Bound(inset);
  RECT r{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// floatPos holds offsets from the parent's top-left corner. The fixed size applies only when the
// offsets span nothing: with the parent at 100, left 10, right 0 and fixed width 50, the result is
// 110 to 160. With right 40 it is 110 to 140 and the fixed width is ignored.
RECT Float(RECT parent, const Child& given) {
  parent = Bound(parent);
  const Child child = Bound(given);
  RECT r{parent.left + child.floatPos.left, parent.top + child.floatPos.top, parent.left + child.floatPos.right,
         parent.top + child.floatPos.bottom};
  if (child.fixed.cx > 0 && child.floatPos.right <= child.floatPos.left) r.right = r.left + child.fixed.cx;
  if (child.fixed.cy > 0 && child.floatPos.bottom <= child.floatPos.top) r.bottom = r.top + child.fixed.cy;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

Result Linear(bool vertical, RECT rc, RECT inset, int childPadding, const std::vector<Child>& given, int scroll) {
  rc = Bound(rc);
  inset = Bound(inset);
  childPadding = Bound(childPadding);
  scroll = Bound(scroll);
  std::vector<Child> children;
  children.reserve(given.size());
  for (const Child& c : given) children.push_back(Bound(c));
  Result result;
  result.rects.assign(children.size(), RECT{0, 0, 0, 0});
  RECT area = Deflate(rc, inset);
  const int areaAlong = vertical ? area.bottom - area.top : area.right - area.left;
  const int areaAcross = vertical ? area.right - area.left : area.bottom - area.top;

  std::vector<size_t> flow;  // visible, non-float children in order
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].visible) continue;
    if (children[i].floating) {
      // Uses rc, not the inset area, so neither inset nor scroll moves a floating child, and it
      // takes no length from the others.
      result.rects[i] = Float(rc, children[i]);
      continue;
    }
    flow.push_back(i);
  }

  // Fixed lengths and paddings first; what is left is shared.
  std::vector<int> length(children.size(), 0);
  std::vector<bool> sharing(children.size(), false);
  // Gaps lie only between children, so three children have two. The empty case is separate because
  // size() - 1 would wrap around.
  int used = flow.empty() ? 0 : childPadding * static_cast<int>(flow.size() - 1);
  for (size_t i : flow) {
    const Child& c = children[i];
    used += PadBefore(c.padding, vertical) + PadAfter(c.padding, vertical);
    // Zero or a negative length means the child has no length of its own and shares the leftover
    // space.
    int fixed = Along(c.fixed, vertical);
    if (fixed > 0) {
      length[i] = Clamp(fixed, Along(c.minSize, vertical), Along(c.maxSize, vertical));
      used += length[i];
    } else {
      sharing[i] = true;
    }
  }
  // A clamped share leaves the pool and the rest is shared again, until no share is clamped.
  for (;;) {
    int pool = 0;
    int count = 0;
    for (size_t i : flow) {
      if (sharing[i]) ++count;
    }
    if (count == 0) break;
    // With 300 available and three sharing children, one limited to 50, the first share is 100 and
    // that child is fixed at 50. The next round splits 250 into 125 each. Every repeat removes at
    // least one sharing child, so the loop ends. If fixed lengths already exceed the area, the
    // pool is zero, not negative.
    pool = std::max(0, areaAlong - used);
    int share = pool / count;
    bool clamped = false;
    for (size_t i : flow) {
      if (!sharing[i]) continue;
      const Child& c = children[i];
      int low = Along(c.minSize, vertical), high = Along(c.maxSize, vertical);
      if (share < low || share > high) {
        length[i] = Clamp(share, low, high);
        used += length[i];
        sharing[i] = false;
        clamped = true;
      }
    }
    if (clamped) continue;
    // Integer division leaves a few pixels over, and the last sharing child takes them: 100 among
    // three gives 33, 33 and 34.
    int remainder = pool - share * count;
    size_t last = 0;
    for (size_t i : flow) {
      if (!sharing[i]) continue;
      length[i] = share;
      last = i;
    }
    length[last] += remainder;
    used += pool;
    break;
  }

  int position = (vertical ? area.top : area.left) - scroll;
  // Taken after the scroll shift, so contentLength does not change as the container scrolls.
  int start = position;
  bool first = true;
  for (size_t i : flow) {
    const Child& c = children[i];
    if (!first) position += childPadding;
    first = false;
    position += PadBefore(c.padding, vertical);
    int acrossBefore = PadAcrossBefore(c.padding, vertical);
    int acrossRoom = areaAcross - acrossBefore - PadAcrossAfter(c.padding, vertical);
    // A fixed size across the axis is cut to the room, but the clamp that follows can exceed it
    // again: room 80, fixed 100 and minimum 90 gives 90.
    int across = Across(c.fixed, vertical) > 0 ? std::min(Across(c.fixed, vertical), std::max(acrossRoom, 0))
                                               : std::max(acrossRoom, 0);
    across = Clamp(across, Across(c.minSize, vertical), Across(c.maxSize, vertical));
    int acrossStart = (vertical ? area.left : area.top) + acrossBefore;
    RECT r;
    if (vertical) {
      r = RECT{acrossStart, position, acrossStart + across, position + length[i]};
    } else {
      r = RECT{position, acrossStart, position + length[i], acrossStart + across};
    }
    result.rects[i] = r;
    position += length[i] + PadAfter(c.padding, vertical);
  }
  // Covers lengths, paddings and gaps but not the inset. It can exceed the area when the children
  // do not fit.
  result.contentLength = position - start;
  return result;
}

// Children do not affect each other here: each visible, non-floating one starts from the full
// inset area less its own padding.
Result Stacked(RECT rc, RECT inset, const std::vector<Child>& children) {
  Result result;
  result.rects.assign(children.size(), RECT{0, 0, 0, 0});
  RECT area = Deflate(rc, inset);
  for (size_t i = 0; i < children.size(); ++i) {
    const Child& c = children[i];
    if (!c.visible) continue;
    if (c.floating) {
      result.rects[i] = Float(rc, c);
      continue;
    }
    result.rects[i] = Deflate(area, c.padding);
    // A fixed size can only shrink the rectangle, keeping its top-left corner: 100 in a room of 60
    // stays 60.
    if (c.fixed.cx > 0) result.rects[i].right = std::min(result.rects[i].right, result.rects[i].left + c.fixed.cx);
    if (c.fixed.cy > 0) result.rects[i].bottom = std::min(result.rects[i].bottom, result.rects[i].top + c.fixed.cy);
  }
  // Nothing is placed in sequence, so the content length is just the inset area's height.
  result.contentLength = area.bottom - area.top;
  return result;
}

}  // namespace DuiLib::layout
