// The main menu's entries per vendor, main window and opener, and its language submenu.
#include <gtest/gtest.h>

#include "shell_fixture.h"
#include "ui/shell/main_menu.h"

namespace shell_test {
namespace {

// Checks the main menu builder by comparing the ids of the entries it returns for a vendor, a main
// window flag, an opener and a set of languages. Ids turns an entry without text into -1, so a
// case can spell out a whole menu with its separators in one line. The language entries go into a
// vector owned by the caller, and the menu points to it, so it has to outlive the items.
std::vector<int> Ids(const std::vector<ZTMenuItemInfo>& items) {
  std::vector<int> ids;
  for (const ZTMenuItemInfo& item : items) ids.push_back(item.text.empty() ? -1 : item.id);
  return ids;
}

class MainMenuTest : public ShellTest {};

TEST_F(MainMenuTest, EntriesPerVendorAndWindow) {
  struct Case {
    const wchar_t* vendor;
    bool mainWindow, fromLogin;
    std::vector<int> ids;  // -1: a separator
  };
  // 2 and 3 appear for zanthe alone, and 1 only in its main window row. 5 is there for either
  // vendor, but not in the rows opened from the login.
  const Case cases[] = {
      {L"zanthe", true, false, {0, 0, 1, 2, 3, -1, 5, 7, -1, 6, -1, 4, 8}},
      {L"zanthe", false, true, {0, 0, 2, 3, -1, 7, -1, 6, -1, 4, 8}},
      {L"other", true, false, {0, -1, 5, 7, -1, 6, -1, 4, 8}},
      {L"", false, true, {0, -1, 7, -1, 6, -1, 4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.vendor) << c.mainWindow << c.fromLogin);
    std::vector<ZTMenuItemInfo> languages;
    main_menu::Context context{c.vendor, c.mainWindow, c.fromLogin, {L"Simplified", L"Traditional"}, L"Traditional"};
    const auto items = main_menu::Build(context, languages);
    EXPECT_EQ(Ids(items), c.ids);
    EXPECT_EQ(items.back().text, L"关    于");
  }
}

TEST_F(MainMenuTest, LanguageSubmenuChecksTheCurrentOneAndIsOffWithoutFiles) {
  std::vector<ZTMenuItemInfo> languages;
  auto items = main_menu::Build({L"other", false, true, {L"Simplified", L"Traditional"}, L"Traditional"}, languages);
  ASSERT_EQ(languages.size(), 2u);
  // Language ids count up from 10 by position.
  EXPECT_EQ(languages[0].id, 10);
  EXPECT_FALSE(languages[0].checked);
  EXPECT_EQ(languages[1].id, 11);
  EXPECT_TRUE(languages[1].checked);
  EXPECT_TRUE(items[0].enabled);
  EXPECT_EQ(items[0].submenu, &languages);
  EXPECT_EQ(items[0].submenuWidth, 120);

  // The vector still holds two languages from the first call; Build has to empty it.
  items = main_menu::Build({L"other", false, true, {}, L"Simplified"}, languages);
  EXPECT_TRUE(languages.empty());
  EXPECT_FALSE(items[0].enabled);
}

}  // namespace
}  // namespace shell_test
