/*
 * Highlights a menu entry under the pointer and runs its submenu. The entry stands between two
 * menus: it owns the submenu object and acts as that submenu's owner, while m_owner is the menu
 * the entry sits in. CreateSubmenu builds the child hidden, the pointer's arrival shows it, and a
 * choice made in it is relayed to the parent menu.
 */
#include "ui/shell/CZTMenuElementUI.h"

#include "ui/shell/CZTMenuDlg.h"

using namespace DuiLib;

CZTMenuElementUI::CZTMenuElementUI(CZTMenuElementUICallback* owner, bool separator)
    : m_owner(owner), m_separator(separator) {}

CZTMenuElementUI::~CZTMenuElementUI() {
  // A submenu still open when its entry goes (its window normally went first with its owner).
  if (!m_submenu) return;
  // Cleared and detached first: destroying the window runs the submenu's OnFinalMessage, which
  // must not call back into an entry that is being destroyed.
  CZTMenuDlg* submenu = m_submenu;
  m_submenu = nullptr;
  submenu->DetachOwner();
  if (IsWindow(submenu->GetHWND())) DestroyWindow(submenu->GetHWND());
  delete submenu;
}

LPVOID CZTMenuElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && EqualNoCase(pstrName, L"ZTMenuElement")) return static_cast<CZTMenuElementUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

CLabelUI* CZTMenuElementUI::Label() {
  if (m_label) return m_label;
  // Icons and arrows are labels too; the text is the one found because BuildEntry adds it first.
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (std::wcscmp(child->GetClass(), L"LabelUI") == 0) {
      m_label = static_cast<CLabelUI*>(child);
      break;
    }
  }
  return m_label;
}

void CZTMenuElementUI::SetHot(bool hot) {
  if (!IsEnabled() || m_separator) return;
  if (CLabelUI* label = Label()) label->SetTextColor(hot ? kHotTextColor : kTextColor);
  UINT before = m_uButtonState;
  if (hot) {
    m_uButtonState |= UISTATE_HOT;
  } else {
    m_uButtonState &= ~static_cast<UINT>(UISTATE_HOT);
  }
  if (before != m_uButtonState) Invalidate();
}

void CZTMenuElementUI::ShowSubmenu() {
  if (!m_submenu || !m_pManager) return;
  RECT entry = GetPos();
  POINT pt{entry.right + 3, entry.top - 2};
  ClientToScreen(m_pManager->GetPaintWindow(), &pt);
  RECT client{};
  GetClientRect(m_submenu->GetHWND(), &client);
  const int submenuWidth = client.right - client.left;
  // Take an entry 160 wide at screen x 1700, a submenu of 160 and a 1920 screen: pt.x is 1863, and
  // 1863 + 159 passes the edge, so it becomes 1863 - 3 - 160 - 160 = 1540 and the submenu ends
  // where the entry begins.
  if (pt.x + submenuWidth - 1 > GetSystemMetrics(SM_CXSCREEN)) {
    pt.x = pt.x - 3 - (entry.right - entry.left) - submenuWidth;
  } else {
    pt.x = pt.x + 3;
  }
  m_submenu->ShowAt(pt.x, pt.y);
  m_submenu->ShowWindow(true, true);
}

void CZTMenuElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (m_owner) m_owner->OnElementEnter(this);
    SetHot(true);
    if (IsEnabled() && m_submenu) ShowSubmenu();
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if (m_owner) m_owner->OnElementLeave(this);
    // The highlight stays while the submenu is open; the menu's OnElementEnter clears it when the
    // pointer reaches another entry.
    if (!m_submenu || !IsWindowVisible(m_submenu->GetHWND())) SetHot(false);
    return;
  }
  CListContainerElementUI::DoEvent(event);
}

void CZTMenuElementUI::CreateSubmenu(int menuId, CZTMenuDlg* menu, int width, const std::vector<ZTMenuItemInfo>& items) {
  if (m_submenu) return;
  m_submenu = new CZTMenuDlg(menuId, menu, this, false, true);
  m_submenu->Popup(menu->GetHWND(), -1, 0, width, items, true);
  m_submenu->ShowWindow(false);
}

void CZTMenuElementUI::OnMenuItemClick(int menuId, int itemId) {
  if (m_owner) m_owner->OnSubmenuItemClick(menuId, itemId);
}

void CZTMenuElementUI::OnMenuClosed(CZTMenuDlg* menu) {
  if (menu != m_submenu) return;
  m_submenu = nullptr;
  delete menu;
}
