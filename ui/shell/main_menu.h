// The entries of the main menu that the login window and the main window open from their menu
// buttons. The controller pops them up in a CZTMenuDlg (menu id 0) and acts on the entry ids.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTMenuDlgCallback.h"

namespace main_menu {

enum Entry {
  kLanguage = 0,
  kProductHome = 0,
  kManagement = 1,
  kForum = 2,
  kFeedback = 3,
  kUpgrade = 4,
  kNotices = 5,
  kViewLog = 6,
  kReplay = 7,
  kAbout = 8,
  kFirstLanguage = 10,  // + the language's index
};

constexpr int kWidthFromLogin = 120;
constexpr int kWidthFromMain = 135;
constexpr int kLanguageSubmenuWidth = 120;
// The vendor whose installations show the product's own web pages.
constexpr const wchar_t* kOwnVendor = L"zanthe";

struct Context {
  std::wstring vendorId;
  bool mainWindowExists = false;
  bool fromLogin = false;
  std::vector<std::wstring> languages;  // as found at start
  std::wstring currentLanguage;
};

// The entries; the language submenu goes into `languageSubmenu`, which must outlive the popup.
std::vector<ZTMenuItemInfo> Build(const Context& context, std::vector<ZTMenuItemInfo>& languageSubmenu);

}  // namespace main_menu
