/*
 * Looks up, adds and changes items of a Win32 menu, mostly by command id.
 */
#include "viewer/core/Menu.h"

int Menu::findMenuItem(UINT commandId) const {
  int count = GetMenuItemCount(m_menu);
  for (int i = 0; i < count; ++i) {
    // A submenu reports 0xFFFFFFFF as its id and is not searched inside.
    if (GetMenuItemID(m_menu, i) == commandId) return i;
  }
  return -1;
}

int Menu::getMenuItemCount() const { return GetMenuItemCount(m_menu); }

bool Menu::appendString(UINT commandId, const wchar_t* text) {
  return AppendMenuW(m_menu, MF_STRING, commandId, text) != FALSE;
}

bool Menu::appendSeparator() { return AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr) != FALSE; }

bool Menu::checkItem(UINT commandId, bool checked) {
  // The call returns the previous state, so true means the item exists, not that its mark changed.
  return CheckMenuItem(m_menu, commandId, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) != 0xFFFFFFFF;
}

bool Menu::enableItem(UINT commandId, bool enabled) {
  return EnableMenuItem(m_menu, commandId, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)) != -1;
}

bool Menu::isChecked(UINT commandId) const {
  UINT state = GetMenuState(m_menu, commandId, MF_BYCOMMAND);
  // The value for a missing item has the MF_CHECKED bit set too, so it must be ruled out first.
  return state != 0xFFFFFFFF && (state & MF_CHECKED) != 0;
}
