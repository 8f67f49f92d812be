// One entry of the popup menu: a list container element that highlights under the pointer and
// opens its submenu beside itself. Class "ZTMenuElementUI", interface "ZTMenuElement".
#pragma once

#include <vector>

#include "UIlib.h"
#include "ui/shell/CZTMenuDlgCallback.h"

class CZTMenuDlg;
class CZTMenuElementUI;

// How an entry reaches its menu window.
class CZTMenuElementUICallback {
 public:
  virtual ~CZTMenuElementUICallback() = default;
  virtual void OnElementEnter(CZTMenuElementUI* element) = 0;
  virtual void OnElementLeave(CZTMenuElementUI* element) = 0;
  virtual void OnSubmenuItemClick(int menuId, int itemId) = 0;
};

class CZTMenuElementUI : public DuiLib::CListContainerElementUI, public CZTMenuDlgCallback {
 public:
  static constexpr DWORD kHotTextColor = 0xFEFFFFFF;
  static constexpr DWORD kTextColor = 0xFE202020;

  CZTMenuElementUI(CZTMenuElementUICallback* owner, bool separator);
  ~CZTMenuElementUI() override;

  LPCTSTR GetClass() const override { return L"ZTMenuElementUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // Builds the hidden submenu once.
  void CreateSubmenu(int menuId, CZTMenuDlg* menu, int width, const std::vector<ZTMenuItemInfo>& items);
  CZTMenuDlg* GetSubmenu() const { return m_submenu; }
  void SetHot(bool hot);
  bool IsSeparator() const { return m_separator; }

  // CZTMenuDlgCallback, as the submenu's owner.
  void OnMenuItemClick(int menuId, int itemId) override;
  void OnMenuClosed(CZTMenuDlg* menu) override;

 private:
  void ShowSubmenu();
  DuiLib::CLabelUI* Label();

  CZTMenuElementUICallback* m_owner;
  bool m_separator;
  CZTMenuDlg* m_submenu = nullptr;
  DuiLib::CLabelUI* m_label = nullptr;
};
