// The program's popup menu: a borderless topmost tool window with a list of entries, cascading
// submenus beside entries that have them, closing when the focus leaves it; the chosen entry
// goes to the owner as (menu id, entry id). Entries are CZTMenuElementUI.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/CZTMenuDlgCallback.h"
#include "ui/shell/CZTMenuElementUI.h"
#include "ui/shell/CZTWindowImplBase.h"

class CZTMenuDlg : public CZTWindowImplBase, public CZTMenuElementUICallback {
 public:
  static constexpr int kEntryHeight = 22;
  static constexpr int kSeparatorHeight = 3;
  static constexpr int kScrollAfter = 20;        // a submenu with more entries scrolls
  static constexpr int kScrollButtonHeight = 16;
  static constexpr int kSmallIconMenuId = 5;

  CZTMenuDlg(int menuId, CZTMenuDlg* parentMenu, CZTMenuDlgCallback* owner, bool above, bool submenu);
  ~CZTMenuDlg() override;

  // Creates and fills the window; x or y below 0: neither placed nor shown (a submenu).
  void Popup(HWND ownerWindow, int x, int y, int width, const std::vector<ZTMenuItemInfo>& items, bool closeOnFocusLoss);
  void ShowAt(int x, int y);
  // Hides the submenus of this menu's entries (one level).
  void HideSubmenus();
  // Whether the window is this menu or one of its submenus at any depth.
  bool OwnsWindow(HWND window);
  int GetMenuId() const { return m_menuId; }
  bool IsSubmenu() const { return m_submenu; }
  // The entry list's height as Popup computed it.
  int GetListHeight() const { return m_listHeight; }

  void OnElementEnter(CZTMenuElementUI* element) override;
  void OnElementLeave(CZTMenuElementUI*) override {}
  void OnSubmenuItemClick(int menuId, int itemId) override;

  // Lets a top menu's owner forget a menu that closes without a choice.
  void DetachOwner() { m_owner = nullptr; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CZTMenuDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return m_submenu ? L"menu_sub.xml" : L"menu.xml"; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;

 private:
  CZTMenuElementUI* BuildEntry(const ZTMenuItemInfo& item, int width);
  std::vector<CZTMenuElementUI*> Entries();

  int m_menuId;
  CZTMenuDlg* m_parentMenu;
  CZTMenuDlgCallback* m_owner;
  bool m_above;
  bool m_submenu;
  DuiLib::CListUI* m_list = nullptr;
  bool m_chosen = false;
  int m_chosenId = 0;
  bool m_closeOnFocusLoss = false;
  int m_listHeight = 0;
};
