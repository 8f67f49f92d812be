// What a popup menu's caller gives it (the entries) and gets back (the choice).
#pragma once

#include <string>
#include <vector>

struct ZTMenuItemInfo {
  ZTMenuItemInfo() = default;
  ZTMenuItemInfo(int itemId, std::wstring itemText) : id(itemId), text(std::move(itemText)) {}

  int id = 0;
  std::wstring text;  // empty: a separator
  std::wstring icon;
  bool enabled = true;
  bool checked = false;
  std::vector<ZTMenuItemInfo>* submenu = nullptr;  // the caller's; read only while Popup runs
  int submenuWidth = 0;
};

class CZTMenuDlg;

class CZTMenuDlgCallback {
 public:
  virtual ~CZTMenuDlgCallback() = default;
  virtual void OnMenuItemClick(int menuId, int itemId) = 0;
  // A menu that does not delete itself (a submenu) had its final message.
  virtual void OnMenuClosed(CZTMenuDlg*) {}
};
