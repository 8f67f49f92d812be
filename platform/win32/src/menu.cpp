// Menus (items with command ids, texts, check and enable states, sub-menus), the window menu of
// each window, and cursors and icons by resource id.
#include <map>
#include <mutex>
#include <set>

#include "controls_internal.h"
#include "xdisplay_internal.h"
#include "platform/win32/standin/testcontrols.h"

namespace win32::controls {
namespace {

// Keeps menus, window menus and cursor handles in process memory. A menu handle is the address of
// a heap Menu, and the set in Menus() says which addresses are live, so each function looks its
// handle up with Live under g_menuLock before using it. Item then finds an entry by position or
// command id for the functions that query, change or delete it. GetSystemMenu builds a window's
// menu on first request and stores it in the window's state. Cursors and icons have a separate
// table and lock, and SetCursor keeps the current cursor per thread.
struct MenuItem {
  UINT_PTR id = 0;
  UINT flags = 0;
  std::wstring text;
};

struct Menu {
  std::vector<MenuItem> items;
};

std::mutex g_menuLock;
std::set<Menu*>& Menus() {
  // Allocated once and never freed, so menus can still be looked up while static objects are
  // destroyed at exit.
  static auto* menus = new std::set<Menu*>;
  return *menus;
}

// Under g_menuLock.
Menu* Live(HMENU handle) {
  // The pointer is only compared with the set, not followed, so a stale or null handle gives null.
  auto* menu = reinterpret_cast<Menu*>(handle);
  return Menus().count(menu) ? menu : nullptr;
}

// Under g_menuLock: the item by command id or position.
MenuItem* Item(Menu* menu, UINT id, UINT flags) {
  // Accepts the null that Live returns, so callers can chain the two. The result points into the
  // vector and holds only until the lock is released or the items change.
  if (!menu) return nullptr;
  if (flags & MF_BYPOSITION) return id < menu->items.size() ? &menu->items[id] : nullptr;
  for (MenuItem& item : menu->items) {
    // Separators and sub-menu entries are passed over by command id and can be reached only by
    // position.
    if (!(item.flags & (MF_SEPARATOR | MF_POPUP)) && item.id == id) return &item;
  }
  return nullptr;
}

HMENU NewMenu() {
  auto* menu = new Menu;
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menus().insert(menu);
  return reinterpret_cast<HMENU>(menu);
}

struct SystemMenu : State {
  HMENU menu = nullptr;
  // DestroyMenu takes g_menuLock, which is not recursive, so the last reference to this state must
  // not be dropped while that lock is held.
  ~SystemMenu() override { DestroyMenu(menu); }
};

// Call without g_menuLock, as each AppendMenuW takes it.
void AddStandardItems(HMENU menu) {
  AppendMenuW(menu, MF_STRING, 0xF120, L"&Restore");
  AppendMenuW(menu, MF_STRING, 0xF010, L"&Move");
  AppendMenuW(menu, MF_STRING, 0xF000, L"&Size");
  AppendMenuW(menu, MF_STRING, 0xF020, L"Mi&nimize");
  AppendMenuW(menu, MF_STRING, 0xF030, L"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 0xF060, L"&Close\tAlt+F4");
}

// Cursors and icons of LoadCursorW / LoadIconW live for the process, one per module and id.
struct Cursor {
  HINSTANCE module = nullptr;
  WORD id = 0;
  std::wstring name;
};
std::mutex g_cursorLock;
std::map<std::pair<HINSTANCE, std::wstring>, Cursor*>& Cursors() {
  static auto* cursors = new std::map<std::pair<HINSTANCE, std::wstring>, Cursor*>;
  return *cursors;
}

HCURSOR CursorFor(HINSTANCE module, LPCWSTR name) {
  if (!name) return nullptr;
  // Numbers and names share one key space: id 32512 becomes "#32512".
  std::wstring key = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
  std::lock_guard<std::mutex> guard(g_cursorLock);
  // A missing entry is inserted as null and filled at once under the lock, so later loads of the
  // same module and name get the same handle.
  Cursor*& cursor = Cursors()[{module, key}];
  if (!cursor) {
    // A cursor loaded by name gets id 0, which CursorResource also returns for an unknown handle.
    cursor = new Cursor{module, static_cast<WORD>(IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0),
                        key};
  }
  return reinterpret_cast<HCURSOR>(cursor);
}

thread_local HCURSOR t_cursor = nullptr;

}  // namespace

}  // namespace win32::controls

using namespace win32::controls;

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU handle) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menu* menu = Live(handle);
  if (!menu) return FALSE;
  Menus().erase(menu);
  delete menu;
  return TRUE;
}

BOOL IsMenu(HMENU handle) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  return Live(handle) ? TRUE : FALSE;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  if (!IsWindow(window)) return nullptr;
  auto state = StateAs<SystemMenu>(window, Slot::kMenu);
  if (revert) {
    // Nothing is rebuilt here: the slot is emptied, and the next call without revert makes a menu
    // with the standard items again.
    if (state) SetState(window, Slot::kMenu, nullptr);
    return nullptr;
  }
  if (!state) {
    state = std::make_shared<SystemMenu>();
    // NewMenu and AddStandardItems take g_menuLock themselves, so it is not held here.
    state->menu = NewMenu();
    AddStandardItems(state->menu);
    SetState(window, Slot::kMenu, state);
  }
  return state->menu;
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menu* menu = Live(handle);
  if (!menu) return FALSE;
  // MF_BYPOSITION only says how to read position and is not stored. A separator or a null text
  // gives an empty string.
  MenuItem item{idNewItem, flags & ~static_cast<UINT>(MF_BYPOSITION), text && !(flags & MF_SEPARATOR) ? text : L""};
  // The end is the default: it serves position 0xFFFFFFFF and also a command id that is not found.
  size_t at = menu->items.size();
  if (position != 0xFFFFFFFF) {
    if (flags & MF_BYPOSITION) {
      // Clamped, so position 9 in a menu of three items appends at 3.
      at = std::min<size_t>(position, menu->items.size());
    } else {
      for (size_t i = 0; i < menu->items.size(); ++i) {
        if (menu->items[i].id == position) {
          at = i;
          break;
        }
      }
    }
  }
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
  return InsertMenuW(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, idNewItem, text);
}

BOOL DeleteMenu(HMENU handle, UINT position, UINT flags) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menu* menu = Live(handle);
  MenuItem* item = Item(menu, position, flags);
  if (!item) return FALSE;
  // item points into the vector's contiguous storage, so the subtraction gives its index.
  menu->items.erase(menu->items.begin() + (item - menu->items.data()));
  return TRUE;
}

int GetMenuItemCount(HMENU handle) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menu* menu = Live(handle);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menu* menu = Live(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return 0xFFFFFFFF;
  const MenuItem& item = menu->items[static_cast<size_t>(position)];
  // A sub-menu entry has no command id and answers like a bad position; a separator answers 0.
  if (item.flags & MF_POPUP) return 0xFFFFFFFF;
  return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU handle, UINT id, UINT flags) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  MenuItem* item = Item(Live(handle), id, flags);
  return item ? (item->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)) : 0xFFFFFFFF;
}

DWORD CheckMenuItem(HMENU handle, UINT id, UINT check) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  // check carries both the lookup mode and the new state, so one argument serves Item and the flag
  // update.
  MenuItem* item = Item(Live(handle), id, check);
  if (!item) return 0xFFFFFFFF;
  DWORD previous = item->flags & MF_CHECKED;
  // Only the check bit is replaced. Checking an unchecked item returns 0, and checking it again
  // returns MF_CHECKED.
  item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU handle, UINT id, UINT enable) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  MenuItem* item = Item(Live(handle), id, enable);
  if (!item) return -1;
  BOOL previous = static_cast<BOOL>(item->flags & (MF_GRAYED | MF_DISABLED));
  // Both bits are cleared first, so passing neither of them enables the item.
  item->flags = (item->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

int GetMenuStringW(HMENU handle, UINT id, LPWSTR text, int maxCount, UINT flags) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  MenuItem* item = Item(Live(handle), id, flags);
  if (!item) return 0;
  // Without a buffer the result is the text's length, terminator not counted, so a caller can size
  // one first.
  if (!text || maxCount <= 0) return static_cast<int>(item->text.size());
  return CopyOut(item->text, text, maxCount);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return CursorFor(instance, name); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return CursorFor(instance, name); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = t_cursor;
  t_cursor = cursor;
  // A null cursor is reported as 0 without a lookup.
  win32::xdisplay::OnCursor(cursor ? win32::testcontrols::CursorResource(cursor) : 0);
  return previous;
}

namespace win32::testcontrols {

// Searches by address without following the handle, so a value that LoadCursorW or LoadIconW did
// not return gives 0.
WORD CursorResource(HCURSOR handle) {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  for (auto& entry : Cursors()) {
    if (reinterpret_cast<HCURSOR>(entry.second) == handle) return entry.second->id;
  }
  return 0;
}

}  // namespace win32::testcontrols
