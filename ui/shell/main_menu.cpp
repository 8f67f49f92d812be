/*
 * Builds the main menu as a list of entries whose captions come from the language object, with a
 * built-in Chinese text as the default. Build first fills the caller's language submenu, then
 * links it to the first entry and appends the others as the context allows.
 */
#include "ui/shell/main_menu.h"

#include "foundation/CZTLanguage.h"

namespace main_menu {

namespace {

std::wstring Text(const wchar_t* key, const wchar_t* defaultText) {
  return CZTLanguage::GetInstance().GetText(L"UIContainer", key, defaultText);
}

}  // namespace

std::vector<ZTMenuItemInfo> Build(const Context& context, std::vector<ZTMenuItemInfo>& languageSubmenu) {
  languageSubmenu.clear();
  for (size_t i = 0; i < context.languages.size(); ++i) {
    // Ids follow the index, so the third language gets 10 + 2 = 12, and subtracting kFirstLanguage
    // gives the index back.
    ZTMenuItemInfo item(kFirstLanguage + static_cast<int>(i), context.languages[i]);
    item.checked = context.languages[i] == context.currentLanguage;
    languageSubmenu.push_back(std::move(item));
  }
  std::vector<ZTMenuItemInfo> items;
  ZTMenuItemInfo language(kLanguage, Text(L"menu_language", L"语言设置"));
  // Without languages the entry stays in the menu but is disabled.
  language.enabled = !context.languages.empty();
  language.submenu = &languageSubmenu;
  language.submenuWidth = kLanguageSubmenuWidth;
  items.push_back(std::move(language));
  if (context.vendorId == kOwnVendor) {
    items.emplace_back(kProductHome, Text(L"product_hone", L"官网首页"));
    // The management entry needs both the own vendor and an existing main window.
    if (context.mainWindowExists) items.emplace_back(kManagement, Text(L"manage_bkground", L"管理后台"));
    items.emplace_back(kForum, Text(L"forum", L"访问论坛"));
    items.emplace_back(kFeedback, Text(L"feedback", L"反馈建议"));
  }
  items.emplace_back();
  if (!context.fromLogin) items.emplace_back(kNotices, Text(L"getnotice", L"获取广播消息"));
  items.emplace_back(kReplay, Text(L"menu_replay", L"播放录像"));
  items.emplace_back();
  items.emplace_back(kViewLog, Text(L"view_log", L"查看日志"));
  items.emplace_back();
  items.emplace_back(kUpgrade, Text(L"upgrade", L"软件升级"));
  items.emplace_back(kAbout, Text(L"about", L"关    于"));
  return items;
}

}  // namespace main_menu
