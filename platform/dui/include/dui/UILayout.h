// The layout rules of the containers, as pure functions over the facts of the children, so that
// one table of cases pins them down:
// - a vertical (horizontal) layout gives each visible child its fixed height (width) when it has
//   one and shares what is left equally among the others, after the layout's inset, each
//   child's padding and the layout's child padding; min and max clamp a share and what a clamped
//   child gives up or takes is shared again among the rest; the last sharing child takes the
//   remainder of the division;
// - across the axis a child fills the inset area less its padding, or takes its fixed size;
// - a float child is placed by its "pos" relative to its parent's top-left and takes no share;
// - hidden children take no space;
// - with scrolling on, the content may exceed the area and is moved by the scroll position.
#pragma once

#include <vector>

#include "windows.h"

namespace DuiLib::layout {

struct Child {
  bool visible = true;
  bool floating = false;
  SIZE fixed{0, 0};  // 0: a share (along the axis) or fill (across it)
  SIZE minSize{0, 0};
  SIZE maxSize{9999, 9999};
  RECT padding{0, 0, 0, 0};
  RECT floatPos{0, 0, 0, 0};
};

struct Result {
  std::vector<RECT> rects;  // one per child; hidden children get an empty rectangle
  int contentLength = 0;    // along the axis, paddings included
};

RECT Deflate(RECT rc, RECT inset);

// vertical: the axis is y. scroll: the offset along the axis (0 without scrolling).
Result Linear(bool vertical, RECT rc, RECT inset, int childPadding, const std::vector<Child>& children,
              int scroll = 0);
// Every visible non-float child gets the whole inset area (less its padding).
Result Stacked(RECT rc, RECT inset, const std::vector<Child>& children);
RECT Float(RECT parent, const Child& child);

}  // namespace DuiLib::layout
