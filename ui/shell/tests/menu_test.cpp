// The popup menu: heights, scrolling submenus, choices through submenus, focus loss, disabled
// entries, and very long menus.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/CZTMenuDlg.h"

namespace shell_test {
namespace {

using namespace DuiLib;

// Shows popup menus and checks their geometry, their control trees and which choices reach the
// callback. Entries() builds the items, and Pop() shows the menu, pumps messages and returns the
// window handle the tests work with. Entry() and SubmenuOf() lead from that handle to an entry's
// control and to the next menu level. Owner records a choice as a pair of menu id and item id, so
// comparing its whole list checks the values and also that nothing was reported twice. A choice or
// a loss of focus destroys the menu window, so the handle is then tested with IsWindow.
struct Owner : CZTMenuDlgCallback {
  std::vector<std::pair<int, int>> clicks;
  void OnMenuItemClick(int menuId, int itemId) override { clicks.emplace_back(menuId, itemId); }
};

// The id is 100 plus the index, and a separator, which is an item with empty text, uses up an
// index and an id too. In Entries(4, {1}) the entry after the separator has index 2 and id 102.
std::vector<ZTMenuItemInfo> Entries(int count, std::initializer_list<int> separators = {}) {
  std::vector<ZTMenuItemInfo> items;
  for (int i = 0; i < count; ++i) {
    bool separator = std::find(separators.begin(), separators.end(), i) != separators.end();
    items.emplace_back(100 + i, separator ? L"" : L"entry " + std::to_wstring(i));
  }
  return items;
}

// The entry controls of a menu window.
UiControl Entry(HWND menu, int index) {
  UiWindow ui(menu);
  auto* list = ui.Control(L"_list_menu").as<CListUI>(L"List");
  return list ? UiControl(list->GetItemAt(index), menu) : UiControl();
}

// Gives null when the control at this index is not a ZTMenuElement. Tests that use the result at
// once rely on having given that entry a submenu.
CZTMenuDlg* SubmenuOf(HWND menu, int index) {
  auto* entry = Entry(menu, index).as<CZTMenuElementUI>(L"ZTMenuElement");
  return entry ? entry->GetSubmenu() : nullptr;
}

class MenuTest : public ShellTest {
 protected:
  HWND Pop(CZTMenuDlg* menu, int x, int y, int width, const std::vector<ZTMenuItemInfo>& items) {
    menu->Popup(nullptr, x, y, width, items, true);
    UiDriver::Pump();
    return menu->GetHWND();
  }
};

TEST_F(MenuTest, HeightsFollowEntriesAndSeparators) {
  struct Case {
    bool submenu;
    int entries;
    std::initializer_list<int> separators;
    int listHeight;
    int windowHeight;
  };
  // An entry takes 22 pixels, a separator 3, and the list 3 more: 4 * 22 + 3 + 3 = 94. A submenu's
  // list stops at 20 entries, with separators on top: 20 * 22 + 2 * 3 + 3 = 449, and the two
  // scroll rows add 32 to the window, giving 481. Exactly 20 entries need no scroll rows, and a
  // top menu has no such limit.
  const Case cases[] = {
      {false, 5, {2}, 94, 94},
      {true, 25, {3, 9}, 449, 481},
      {false, 25, {3, 9}, 23 * 22 + 2 * 3 + 3, 23 * 22 + 2 * 3 + 3},
      {true, 20, {}, 443, 443},
  };
  for (const Case& c : cases) {
    Owner owner;
    auto* menu = new CZTMenuDlg(0, nullptr, &owner, false, c.submenu);
    HWND hwnd = Pop(menu, 10, 10, 140, Entries(c.entries, c.separators));
    UiWindow ui(hwnd);
    EXPECT_EQ(menu->GetListHeight(), c.listHeight) << c.entries;
    EXPECT_EQ(ui.Rect().bottom - ui.Rect().top, c.windowHeight) << c.entries;
    EXPECT_EQ(ui.Control(L"_list_menu").Pos().bottom - ui.Control(L"_list_menu").Pos().top, c.listHeight);
    if (c.submenu && c.entries > 20) {
      EXPECT_TRUE(ui.Control(L"hor_up").Visible());
      EXPECT_TRUE(ui.Control(L"hor_down").Visible());
      // The 16 pixel arrow is centred in the menu's width: (140 - 16) / 2 = 62.
      EXPECT_EQ(ui.Control(L"btn_up").Image(), L"file='scroll_up.png' dest='62,0,78,16'");
      EXPECT_EQ(ui.Control(L"btn_down").Image(), L"file='scroll_down.png' dest='62,0,78,16'");
      ASSERT_TRUE(ui.Control(L"btn_down").Click());
      EXPECT_EQ(ui.Control(L"_list_menu").as<CListUI>(L"List")->GetScrollPos().cy, CContainerUI::kLineSize);
    }
    ui.Close();
    EXPECT_TRUE(owner.clicks.empty());
  }
}

TEST_F(MenuTest, EntriesCarryTheirLooks) {
  // The item refers to this vector by pointer, so it is declared ahead of the menu and stays alive
  // for the whole test.
  std::vector<ZTMenuItemInfo> sub = Entries(2);
  std::vector<ZTMenuItemInfo> items = Entries(4, {1});
  items[0].checked = true;
  items[2].icon = L"status_online.png";
  items[3].enabled = false;
  items[3].submenu = &sub;
  items[3].submenuWidth = 120;
  Owner owner;
  HWND hwnd = Pop(new CZTMenuDlg(0, nullptr, &owner, false, false), 10, 10, 150, items);
  const std::wstring expected =
      LR"(ZTMenuElementUI name="menu_entry" pos="0,0,150,22"
  LabelUI pos="30,0,150,22" text="entry 0" textcolor="#FE202020"
  LabelUI pos="3,3,18,18" float bkimage="checkbox_select.png"
)";
  EXPECT_EQ(Utf8(dui_testing::DumpTree(Entry(hwnd, 0).get())), Utf8(expected));
  // Entry 0 takes 22 pixels and this separator 3, so entry 2 starts at 25 and entry 3 at 47, as
  // its tree below shows.
  EXPECT_EQ(Entry(hwnd, 1).Pos().bottom - Entry(hwnd, 1).Pos().top, 3);
  EXPECT_EQ(Utf8(dui_testing::DumpTree(Entry(hwnd, 3).get())),
            Utf8(LR"(ZTMenuElementUI name="menu_entry" pos="0,47,150,69" disabled
  LabelUI pos="30,47,150,69" text="entry 3" textcolor="#FE808080"
  LabelUI pos="133,55,138,62" float bkimage="menu_sub_disable.png"
)"));
  EXPECT_EQ(Entry(hwnd, 2).Tag(), 102u);
  for (const wchar_t* name : {L"ZTMenuElement", L"ztmenuelement", L"ZTMENUELEMENT"}) {
    EXPECT_NE(Entry(hwnd, 0).get()->GetInterface(name), nullptr) << Utf8(name);
  }
  // A disabled entry is never chosen and opens no submenu.
  ASSERT_TRUE(Entry(hwnd, 3).MouseEnter());
  // The disabled entry does have a submenu object with a window; hovering just leaves it hidden.
  EXPECT_FALSE(IsWindowVisible(SubmenuOf(hwnd, 3)->GetHWND()));
  Entry(hwnd, 3).Click();
  EXPECT_TRUE(IsWindow(hwnd));
  ASSERT_TRUE(Entry(hwnd, 2).Click());
  EXPECT_FALSE(IsWindow(hwnd));
  // A single pair also proves that the earlier click on the disabled entry was not recorded.
  EXPECT_EQ(owner.clicks, (std::vector<std::pair<int, int>>{{0, 102}}));
}

TEST_F(MenuTest, AChoiceTwoLevelsDeepReachesTheTopOwnerOnceAndClosesEveryMenu) {
  // Built from the innermost level outwards, because each level stores a pointer to the next.
  std::vector<ZTMenuItemInfo> third = Entries(3);
  std::vector<ZTMenuItemInfo> second = Entries(3);
  second[1].submenu = &third;
  second[1].submenuWidth = 100;
  std::vector<ZTMenuItemInfo> top = Entries(3);
  top[2].submenu = &second;
  top[2].submenuWidth = 110;
  Owner owner;
  HWND menu = Pop(new CZTMenuDlg(4, nullptr, &owner, false, false), 200, 200, 140, top);
  ASSERT_TRUE(Entry(menu, 2).MouseEnter());
  CZTMenuDlg* level2 = SubmenuOf(menu, 2);
  ASSERT_NE(level2, nullptr);
  HWND level2Window = level2->GetHWND();
  EXPECT_TRUE(IsWindowVisible(level2Window));
  // Beside the entry: 6 pixels right of its right edge, 2 above its top.
  EXPECT_EQ(UiWindow(level2Window).Rect().left, 200 + 140 + 6);
  EXPECT_EQ(UiWindow(level2Window).Rect().top, 200 + 44 - 2);
  ASSERT_TRUE(Entry(level2Window, 1).MouseEnter());
  HWND level3Window = SubmenuOf(level2Window, 1)->GetHWND();
  EXPECT_TRUE(IsWindowVisible(level3Window));
  EXPECT_TRUE(IsWindow(menu));  // the focus went to the submenus, which the menu owns
  ASSERT_TRUE(Entry(level3Window, 2).Click());
  // The menu id 4 belongs to the top menu, while item 102 was clicked on the third level: the
  // choice travels up and is reported under the top menu's id.
  EXPECT_EQ(owner.clicks, (std::vector<std::pair<int, int>>{{4, 102}}));
  EXPECT_FALSE(IsWindow(level3Window));
  EXPECT_FALSE(IsWindow(level2Window));
  EXPECT_FALSE(IsWindow(menu));
}

TEST_F(MenuTest, MovingToAnotherEntryHidesTheOpenSubmenu) {
  std::vector<ZTMenuItemInfo> sub = Entries(2);
  std::vector<ZTMenuItemInfo> top = Entries(3);
  top[0].submenu = &sub;
  top[0].submenuWidth = 100;
  Owner owner;
  // At x 1800 a submenu on the right would end at 1800 + 140 + 6 + 100 = 2046, beyond the screen
  // edge.
  HWND menu = Pop(new CZTMenuDlg(0, nullptr, &owner, false, false), 1800, 100, 140, top);
  ASSERT_TRUE(Entry(menu, 0).MouseEnter());
  HWND subWindow = SubmenuOf(menu, 0)->GetHWND();
  EXPECT_TRUE(IsWindowVisible(subWindow));
  // No room on the right of the screen: the submenu opens on the left.
  EXPECT_EQ(UiWindow(subWindow).Rect().right, UiWindow(menu).Rect().left);
  ASSERT_TRUE(Entry(menu, 1).MouseEnter());
  EXPECT_FALSE(IsWindowVisible(subWindow));
  UiWindow(menu).Close();
  EXPECT_TRUE(owner.clicks.empty());
}

TEST_F(MenuTest, FocusElsewhereClosesWithoutAChoice) {
  struct Plain : CZTWindowImplBase {
    Plain() : CZTWindowImplBase(false) {}
    LPCTSTR GetWindowClassName() const override { return L"ZTPlainWnd"; }
    // Any loadable skin will do, since this window is needed just to take the focus.
    DuiLib::CDuiString GetSkinFile() override { return L"menu.xml"; }
  } other;
  other.CreateWithStyle(nullptr, L"other");
  Owner owner;
  HWND menu = Pop(new CZTMenuDlg(0, nullptr, &owner, false, false), 10, 10, 140, Entries(3));
  ::SetFocus(other.GetHWND());
  UiDriver::Pump();
  EXPECT_FALSE(IsWindow(menu));
  EXPECT_TRUE(owner.clicks.empty());
  // Closed here, while the object on the stack still exists.
  UiWindow(other.GetHWND()).Close();
}

TEST_F(MenuTest, AMenuOfFiveHundredEntriesIsShownWhole) {
  Owner owner;
  HWND menu = Pop(new CZTMenuDlg(0, nullptr, &owner, false, false), 100, 1000, 140, Entries(500, {10, 20}));
  UiWindow ui(menu);
  // 500 items less 2 separators leave 498 entries of 22 pixels, so the height is 10965.
  EXPECT_EQ(ui.Rect().bottom - ui.Rect().top, 498 * 22 + 2 * 3 + 3);
  EXPECT_EQ(ui.Rect().top, 0);  // taller than the monitor: placed at its top
  EXPECT_EQ(ui.Control(L"_list_menu").Rows().size(), 500u);
  // Index 40 counts both separators, so the entry starts at 38 * 22 + 2 * 3 = 842 and its id is
  // 140.
  ASSERT_TRUE(Entry(menu, 40).Click());
  EXPECT_EQ(owner.clicks, (std::vector<std::pair<int, int>>{{0, 140}}));
}

}  // namespace
}  // namespace shell_test
