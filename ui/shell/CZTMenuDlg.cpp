/*
 * Builds and runs one level of a popup menu. Popup creates the window, turns the items into list
 * entries, lets an entry with a submenu build its hidden child menu, and computes the height. A
 * choice in this menu is noted in OnNotify and reported from OnFinalMessage, once the window is
 * gone; a choice in a submenu comes up through its entry to OnSubmenuItemClick, which passes it on
 * at once. Focus loss is judged by the top menu, since the focus may just have moved into a
 * submenu.
 */
#include "ui/shell/CZTMenuDlg.h"

using namespace DuiLib;

namespace {

// Has to equal CZTMenuElementUI::kTextColor, which SetHot restores when the highlight ends; SetHot
// skips disabled entries, so their grey stays.
constexpr DWORD kEnabledTextColor = 0xFE202020;
constexpr DWORD kDisabledTextColor = 0xFE808080;

CLabelUI* FloatingLabel(const wchar_t* image, int x, int y, int size, int height = -1) {
  auto* label = new CLabelUI;
  label->SetFloat(true);
  label->SetMouseEnabled(false);
  label->SetAttribute(L"pos", (std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(x + size) + L"," +
                               std::to_wstring(y + (height < 0 ? size : height)))
                                  .c_str());
  label->SetBkImage(image);
  return label;
}

}  // namespace

// A menu without a parent deletes itself; a submenu is deleted by its entry in OnMenuClosed.
CZTMenuDlg::CZTMenuDlg(int menuId, CZTMenuDlg* parentMenu, CZTMenuDlgCallback* owner, bool above, bool submenu)
    : CZTWindowImplBase(parentMenu == nullptr),
      m_menuId(menuId),
      m_parentMenu(parentMenu),
      m_owner(owner),
      m_above(above),
      m_submenu(submenu) {}

CZTMenuDlg::~CZTMenuDlg() = default;

void CZTMenuDlg::Popup(HWND ownerWindow, int x, int y, int width, const std::vector<ZTMenuItemInfo>& items,
                       bool closeOnFocusLoss) {
  m_closeOnFocusLoss = closeOnFocusLoss;
  Create(ownerWindow, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
         CW_USEDEFAULT);
  m_list = FindControlAs<CListUI>(L"_list_menu", L"List");
  if (!m_list) return;
  // Separators count towards the limit of 20 here, and a top menu gets its full height whatever
  // its length.
  const bool scrolls = m_submenu && static_cast<int>(items.size()) > kScrollAfter;
  const std::wstring arrowDest = std::to_wstring(width / 2 - 8) + L",0," + std::to_wstring(width / 2 + 8) + L",16";
  if (scrolls) {
    if (CControlUI* up = FindControl(L"btn_up")) up->SetBkImage((L"file='scroll_up.png' dest='" + arrowDest + L"'").c_str());
    if (CControlUI* row = FindControl(L"hor_up")) row->SetVisible(true);
  }
  int separators = 0;
  for (const ZTMenuItemInfo& item : items) {
    CZTMenuElementUI* entry = BuildEntry(item, width);
    if (item.text.empty()) ++separators;
    m_list->Add(entry);
    if (item.submenu) entry->CreateSubmenu(m_menuId, this, item.submenuWidth, *item.submenu);
  }
  if (scrolls) {
    if (CControlUI* down = FindControl(L"btn_down")) {
      down->SetBkImage((L"file='scroll_down.png' dest='" + arrowDest + L"'").c_str());
    }
    if (CControlUI* row = FindControl(L"hor_down")) row->SetVisible(true);
  }
  const int count = static_cast<int>(items.size());
  int clientHeight;
  if (scrolls) {
    // With 2 separators: 20*22 + 3 + 3*2 = 449 for the list, and 481 with the two 16 pixel scroll
    // rows.
    m_listHeight = kScrollAfter * kEntryHeight + kSeparatorHeight + kSeparatorHeight * separators;
    clientHeight = m_listHeight + 2 * kScrollButtonHeight;
  } else {
    // Five items, one of them a separator: 4*22 + 3 + 3 = 94.
    m_listHeight = (count - separators) * kEntryHeight + separators * kSeparatorHeight + kSeparatorHeight;
    clientHeight = m_listHeight;
  }
  m_list->SetFixedHeight(m_listHeight);
  SetWindowPos(m_hWnd, nullptr, 0, 0, width, clientHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (x >= 0 && y >= 0) {
    ShowAtPoint(x, y, m_above);
    // WM_KILLFOCUS reaches only a window that had the focus, so without this a click elsewhere
    // would not close the menu.
    if (m_closeOnFocusLoss) ::SetFocus(m_hWnd);
  }
}

CZTMenuElementUI* CZTMenuDlg::BuildEntry(const ZTMenuItemInfo& item, int width) {
  auto* label = new CLabelUI;
  label->SetText(item.text.c_str());
  label->SetMouseEnabled(false);
  if (item.text.empty()) {
    auto* separator = new CZTMenuElementUI(this, true);
    label->SetFixedHeight(1);
    label->SetBkImage(L"horizontal_border.bmp");
    label->SetEnabled(false);
    separator->SetFixedHeight(kSeparatorHeight);
    separator->SetInset(RECT{20, 1, 0, 1});
    separator->Add(label);
    return separator;
  }
  label->SetTextColor(item.enabled ? kEnabledTextColor : kDisabledTextColor);
  auto* entry = new CZTMenuElementUI(this, false);
  entry->SetFixedHeight(kEntryHeight);
  entry->SetInset(RECT{30, 0, 0, 0});
  entry->SetEnabled(item.enabled);
  // Going through uint32_t keeps a negative id from being sign-extended: -1 is stored as
  // 0xFFFFFFFF, and the casts in OnNotify turn it back into -1.
  entry->SetTag(static_cast<UINT_PTR>(static_cast<uint32_t>(item.id)));
  // Named so that a list of the shown controls names each entry, with its id as the tag.
  entry->SetName(L"menu_entry");
  entry->Add(label);
  if (item.checked) {
    entry->Add(FloatingLabel(L"checkbox_select.png", 3, 3, 15));
  } else if (!item.icon.empty()) {
    // Both sizes centre on 11, the middle of a 22 pixel entry: 5 + 12/2 and 3 + 16/2.
    entry->Add(m_menuId == kSmallIconMenuId ? FloatingLabel(item.icon.c_str(), 5, 5, 12)
                                            : FloatingLabel(item.icon.c_str(), 3, 3, 16));
  }
  if (item.submenu) {
    entry->Add(FloatingLabel(item.enabled ? L"menu_sub.png" : L"menu_sub_disable.png", width - 17, 8, 5, 7));
  }
  return entry;
}

void CZTMenuDlg::ShowAt(int x, int y) { ShowAtPoint(x, y, false); }

std::vector<CZTMenuElementUI*> CZTMenuDlg::Entries() {
  std::vector<CZTMenuElementUI*> entries;
  if (!m_list) return entries;
  for (int i = 0; i < m_list->GetCount(); ++i) {
    if (auto* entry = static_cast<CZTMenuElementUI*>(m_list->GetItemAt(i)->GetInterface(L"ZTMenuElement"))) {
      entries.push_back(entry);
    }
  }
  return entries;
}

void CZTMenuDlg::HideSubmenus() {
  for (CZTMenuElementUI* entry : Entries()) {
    if (CZTMenuDlg* submenu = entry->GetSubmenu()) submenu->ShowWindow(false);
  }
}

bool CZTMenuDlg::OwnsWindow(HWND window) {
  if (window == m_hWnd) return true;
  for (CZTMenuElementUI* entry : Entries()) {
    if (CZTMenuDlg* submenu = entry->GetSubmenu(); submenu && submenu->OwnsWindow(window)) return true;
  }
  return false;
}

// An entry stays hot while its submenu is visible, so entering another one has to clear it and
// hide that submenu, nested ones first. The entered entry is skipped and keeps its own submenu
// open.
void CZTMenuDlg::OnElementEnter(CZTMenuElementUI* element) {
  for (CZTMenuElementUI* entry : Entries()) {
    if (entry == element) continue;
    entry->SetHot(false);
    if (CZTMenuDlg* submenu = entry->GetSubmenu()) {
      submenu->HideSubmenus();
      submenu->ShowWindow(false);
    }
  }
}

// m_chosen stays false on this path, so OnFinalMessage does not report the same choice again. In a
// nested menu m_owner is the entry one level up, which carries the choice to the next menu.
void CZTMenuDlg::OnSubmenuItemClick(int menuId, int itemId) {
  if (m_owner) m_owner->OnMenuItemClick(menuId, itemId);
  Close(1);
}

void CZTMenuDlg::OnNotify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender) {
    m_chosen = true;
    m_chosenId = static_cast<int>(static_cast<uint32_t>(msg.pSender->GetTag()));
    Close(1);
    return;
  }
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_list) return;
  if (EqualNoCase(msg.pSender->GetName(), L"btn_up")) m_list->LineUp();
  if (EqualNoCase(msg.pSender->GetName(), L"btn_down")) m_list->LineDown();
}

LRESULT CZTMenuDlg::OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (!m_closeOnFocusLoss) {
    bHandled = FALSE;
    return 0;
  }
  if (m_parentMenu) return m_parentMenu->OnKillFocus(uMsg, wParam, lParam, bHandled);
  bHandled = TRUE;
  // The window that gains the focus, or null when another program takes it. Moving into a submenu
  // keeps the menu open.
  HWND focus = reinterpret_cast<HWND>(wParam);
  if (!OwnsWindow(focus)) Close(1);
  return 0;
}

// A top menu no longer exists after the base call, so only the locals may be used for it. A
// submenu is still alive then, and OnMenuClosed has to come last because the entry deletes the
// submenu there.
void CZTMenuDlg::OnFinalMessage(HWND hWnd) {
  const bool top = m_parentMenu == nullptr;
  CZTMenuDlgCallback* owner = m_owner;
  const bool chosen = m_chosen;
  const int menuId = m_menuId, chosenId = m_chosenId;
  // The base deletes a top menu; what it reports is copied first.
  CZTWindowImplBase::OnFinalMessage(hWnd);
  if (chosen && owner) owner->OnMenuItemClick(menuId, chosenId);
  if (!top && owner) owner->OnMenuClosed(this);
}
