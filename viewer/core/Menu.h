// A menu handle as an object; it does not own the menu.
#pragma once
#include "windows.h"

class Menu {
 public:
  Menu() {}
  explicit Menu(HMENU menu) : m_menu(menu) {}
  virtual ~Menu() {}

  void setMenu(HMENU menu) { m_menu = menu; }
  HMENU getMenu() const { return m_menu; }

  // The position of the first item with that command id, or -1.
  int findMenuItem(UINT commandId) const;
  int getMenuItemCount() const;
  bool appendString(UINT commandId, const wchar_t* text);
  bool appendSeparator();
  bool checkItem(UINT commandId, bool checked);
  bool enableItem(UINT commandId, bool enabled);
  bool isChecked(UINT commandId) const;

 protected:
  HMENU m_menu = nullptr;
};
