// The layout rules, one table of cases.
#include <gtest/gtest.h>

#include "dui/UILayout.h"

namespace {

using DuiLib::layout::Child;

// One row of the table: the arguments of Linear, then what it must give. The expected list has one
// rectangle for each child, hidden ones included, in the order of the children. A negative
// contentLength leaves that check out.
struct LinearCase {
  const char* name;
  bool vertical;
  RECT rc;
  RECT inset;
  int childPadding;
  std::vector<Child> children;
  int scroll;
  std::vector<RECT> expected;
  int contentLength;
};

// Zero means not fixed on that axis: in a vertical layout Fixed(0, 30) is 30 high and as wide as
// the area.
Child Fixed(int cx, int cy) {
  Child c;
  c.fixed = SIZE{cx, cy};
  return c;
}

// A default child has no fixed size, so it takes a share of what the fixed ones leave.
Child Share() { return Child(); }

Child Padded(Child c, RECT padding) {
  c.padding = padding;
  return c;
}

// The cases use 9999 as a maximum that does not bind, and 0 as a minimum that does not.
Child Clamped(Child c, SIZE minSize, SIZE maxSize) {
  c.minSize = minSize;
  c.maxSize = maxSize;
  return c;
}

Child Hidden(Child c) {
  c.visible = false;
  return c;
}

// The position counts from the corner of the layout's rectangle, and a fixed size stands in when
// right and bottom are 0.
Child Floating(RECT pos, SIZE fixed = {0, 0}) {
  Child c;
  c.floating = true;
  c.floatPos = pos;
  c.fixed = fixed;
  return c;
}

// Serves both as an inset of nothing and as the rectangle expected for a hidden child.
const RECT kNone{0, 0, 0, 0};

class LinearLayout : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearLayout, PlacesChildren) {
  const LinearCase& c = GetParam();
  auto result = DuiLib::layout::Linear(c.vertical, c.rc, c.inset, c.childPadding, c.children, c.scroll);
  // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(result.rects.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const RECT& got = result.rects[i];
    const RECT& want = c.expected[i];
    EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right && got.bottom == want.bottom)
        << c.name << " child " << i << ": got " << got.left << "," << got.top << "," << got.right << "," << got.bottom
        << " want " << want.left << "," << want.top << "," << want.right << "," << want.bottom;
  }
  if (c.contentLength >= 0) {
    EXPECT_EQ(result.contentLength, c.contentLength) << c.name;
  }
}

// Some of the sums: 200 - 30 leaves 170, so two shares get 85 each. With the inset, the area is 16
// to 102, and 20 + 4 + 62 fill its 86. A height of 10 in three shares gives 3, 3 and 4. A minimum
// of 60 out of 100 leaves 40, so the others get 20 each. A hidden child drops its gap too: 30 + 5
// = 35 is where the next one starts. Scrolling by 20 moves rows up but leaves the content length
// at 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinearLayout,
    ::testing::Values(
        LinearCase{"fixed and shared heights", true, {0, 0, 100, 200}, kNone, 0,
                   {Fixed(0, 30), Share(), Share()}, 0,
                   {{0, 0, 100, 30}, {0, 30, 100, 115}, {0, 115, 100, 200}}, 200},
        LinearCase{"inset and child padding", true, {10, 10, 110, 110}, {5, 6, 7, 8}, 4,
                   {Fixed(0, 20), Share()}, 0,
                   {{15, 16, 103, 36}, {15, 40, 103, 102}}, 86},
        LinearCase{"child padding shrinks across and shifts along", true, {0, 0, 100, 100}, kNone, 0,
                   {Padded(Fixed(0, 20), {5, 10, 15, 2}), Share()}, 0,
                   {{5, 10, 85, 30}, {0, 32, 100, 100}}, 100},
        LinearCase{"fixed width across a vertical layout", true, {0, 0, 100, 100}, kNone, 0,
                   {Fixed(40, 10), Fixed(500, 10)}, 0,
                   {{0, 0, 40, 10}, {0, 10, 100, 20}}, 20},
        LinearCase{"remainder to the last share", true, {0, 0, 10, 10}, kNone, 0,
                   {Share(), Share(), Share()}, 0,
                   {{0, 0, 10, 3}, {0, 3, 10, 6}, {0, 6, 10, 10}}, 10},
        LinearCase{"min clamps a share and the rest is shared again", true, {0, 0, 10, 100}, kNone, 0,
                   {Clamped(Share(), {0, 60}, {9999, 9999}), Share(), Share()}, 0,
                   {{0, 0, 10, 60}, {0, 60, 10, 80}, {0, 80, 10, 100}}, 100},
        LinearCase{"max clamps a share and gives the rest to the others", true, {0, 0, 10, 90}, kNone, 0,
                   {Clamped(Share(), {0, 0}, {9999, 10}), Share()}, 0,
                   {{0, 0, 10, 10}, {0, 10, 10, 90}}, 90},
        LinearCase{"hidden children take no space", false, {0, 0, 100, 20}, kNone, 5,
                   {Fixed(30, 0), Hidden(Fixed(30, 0)), Share()}, 0,
                   {{0, 0, 30, 20}, kNone, {35, 0, 100, 20}}, 100},
        LinearCase{"float children take no share", false, {100, 100, 200, 150}, kNone, 0,
                   {Floating({3, 3, 18, 18}), Share()}, 0,
                   {{103, 103, 118, 118}, {100, 100, 200, 150}}, 100},
        LinearCase{"float with a fixed size and no right edge", true, {0, 0, 50, 50}, kNone, 0,
                   {Floating({10, 5, 0, 0}, {16, 12})}, 0,
                   {{10, 5, 26, 17}}, 0},
        LinearCase{"rows past the area scroll", true, {0, 0, 100, 50}, kNone, 0,
                   {Fixed(0, 30), Fixed(0, 30), Fixed(0, 30)}, 20,
                   {{0, -20, 100, 10}, {0, 10, 100, 40}, {0, 40, 100, 70}}, 90},
        LinearCase{"nothing left to share", true, {0, 0, 10, 20}, kNone, 0,
                   {Fixed(0, 30), Share()}, 0,
                   {{0, 0, 10, 30}, {0, 30, 10, 30}}, 30}),
    [](const ::testing::TestParamInfo<LinearCase>& info) {
      // Googletest accepts only letters, digits and underscores in a parameter name, so "nothing
      // left to share" becomes "nothing_left_to_share". Two case names must not become equal this
      // way, since duplicates are refused.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// The inset turns 100 by 80 into 10,10 to 90,70. The padded child starts at 10 + 1 and 10 + 2, is
// 20 wide, so it ends at 31, and its free height ends at 70 - 4 = 66. The float ignores the inset
// and takes no room from the others.
TEST(StackedLayout, EveryVisibleChildTakesTheInsetArea) {
  std::vector<Child> children = {Share(), Hidden(Share()), Padded(Fixed(20, 0), {1, 2, 3, 4}), Floating({5, 5, 10, 10})};
  auto result = DuiLib::layout::Stacked({0, 0, 100, 80}, {10, 10, 10, 10}, children);
  // RECT is a plain struct without operator==.
  auto same = [](RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };
  EXPECT_TRUE(same(result.rects[0], {10, 10, 90, 70}));
  EXPECT_TRUE(same(result.rects[1], kNone));
  EXPECT_TRUE(same(result.rects[2], {11, 12, 31, 66}));
  EXPECT_TRUE(same(result.rects[3], {5, 5, 10, 10}));
}

}  // namespace
