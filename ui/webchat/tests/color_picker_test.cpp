// The colour picker: the colour table, the swatch and the grid as built, picks reported after
// their delay on the virtual clock, and closing on focus loss.
#include <gtest/gtest.h>

#include <vector>

#include "ui/webchat/CColorPicker.h"
#include "webchat_fixture.h"

namespace {

// Checks the picker's colour conversions over its whole table, then drives one real picker window
// through simulated clicks and a virtual clock. The window test hands the picker an owner that
// records each reported colour, clicks grid cells, and advances the clock around the report delay.
// It compares the swatch's background and the recorded picks at each stage, so every step relies
// on the state left by the ones before it.
constexpr COLORREF Rgb(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

using webchat_test::UiDriver;
using webchat_test::UiWindow;

struct Owner : CColorPickerCallback {
  std::vector<COLORREF> picked;
  void OnColorPicked(COLORREF color) override { picked.push_back(color); }
};

class ColorPickerTest : public webchat_test::WindowTest {
 protected:
  // The button of the grid at row r, column c (from 0): rows hold a spacer between buttons.
  static DuiLib::CControlUI* Cell(DuiLib::CControlUI* swatch, int r, int c) {
    auto* grid = dynamic_cast<DuiLib::CContainerUI*>(swatch);
    auto* row = dynamic_cast<DuiLib::CContainerUI*>(grid->GetItemAt(r));
    // Buttons take the even places and spacers the odd ones, so column 7 is item 14 of its row.
    return row->GetItemAt(2 * c);
  }
};

TEST(ColorPickerColors, ColorRefAndUiColorRoundTripOverTheWholeTable) {
  for (const auto& row : CColorPicker::kColors) {
    for (const auto& rgb : row) {
      COLORREF ref = Rgb(rgb[0], rgb[1], rgb[2]);
      DWORD ui = CColorPicker::ToUiColor(ref);
      // The two formats hold the bytes in opposite order: 165, 42, 0 is 0x00002AA5 as a COLORREF
      // and 0xFFA52A00 for the UI.
      EXPECT_EQ(ui, 0xFF000000u | DWORD(rgb[0]) << 16 | DWORD(rgb[1]) << 8 | rgb[2]);
      EXPECT_EQ(CColorPicker::ToColorRef(ui), ref);
    }
  }
  EXPECT_EQ(CColorPicker::ToUiColor(Rgb(255, 0, 0)), 0xFFFF0000u);
  EXPECT_EQ(CColorPicker::ToColorRef(0x12345678u), Rgb(0x34, 0x56, 0x78));  // alpha dropped
}

TEST_F(ColorPickerTest, GridPicksAreReportedAfterTheirDelayAndTheSwatchIsNoButton) {
  Owner owner;
  auto* picker = new CColorPicker(false, 500, 400, Rgb(255, 0, 0), &owner);
  picker->CreateWithStyle(nullptr, L"");
  UiWindow ui(picker->GetHWND());
  DuiLib::CControlUI* swatch = picker->FindControl(L"color");
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->GetBkColor(), 0xFFFF0000u);
  ASSERT_EQ(dynamic_cast<DuiLib::CContainerUI*>(swatch)->GetCount(), CColorPicker::kRows);
  RECT window{};
  GetWindowRect(picker->GetHWND(), &window);
  // The point given is the middle of the bottom edge: left is 500 - 53 = 447, and the window
  // stands above y = 400.
  EXPECT_EQ(window.left, 500 - 106 / 2);
  EXPECT_EQ(window.bottom, 400);

  // A click between the buttons changes nothing.
  auto* firstRow = dynamic_cast<DuiLib::CContainerUI*>(dynamic_cast<DuiLib::CContainerUI*>(swatch)->GetItemAt(0));
  ASSERT_TRUE(dui_testing::UiControl(firstRow->GetItemAt(1), picker->GetHWND()).Click());
  // The full delay has to pass first, or a report still waiting would go unnoticed.
  UiDriver::Advance(CColorPicker::kReportDelayMs);
  EXPECT_TRUE(owner.picked.empty());
  EXPECT_EQ(swatch->GetBkColor(), 0xFFFF0000u);

  const std::pair<int, int> picks[] = {{0, 1}, {4, 7}};
  for (const auto& [r, c] : picks) {
    ASSERT_TRUE(dui_testing::UiControl(Cell(swatch, r, c), picker->GetHWND()).Click());
  }
  // The swatch follows the last click, 160, 32, 240, without waiting for the clock.
  EXPECT_EQ(swatch->GetBkColor(), 0xFFA020F0u);  // at once
  // One millisecond short of the delay nothing is out; the next one releases both picks, in click
  // order.
  UiDriver::Advance(CColorPicker::kReportDelayMs - 1);
  EXPECT_TRUE(owner.picked.empty());
  UiDriver::Advance(1);
  EXPECT_EQ(owner.picked, (std::vector<COLORREF>{Rgb(165, 42, 0), Rgb(160, 32, 240)}));
  EXPECT_TRUE(ui.Exists());

  SendMessageW(picker->GetHWND(), WM_KILLFOCUS, 0, 0);
  UiDriver::Pump();
  EXPECT_FALSE(ui.Exists());
  // The object outlives its window, so the test that created it frees it last.
  delete picker;
}

}  // namespace
