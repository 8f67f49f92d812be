/*
 * Holds child controls and lays them out, scrolls, paints and searches them, with vertical,
 * horizontal and tab variants and the scroll bar's state. SetPos places the container itself, then
 * ApplyLayout gathers facts about the children, has the layout functions compute rectangles and
 * hands these to the children's own SetPos, so placement runs down the tree. Changes to items,
 * inset or scroll position call NeedUpdate instead of placing anything at once. The public scroll
 * accessors therefore ask the manager for an up-to-date layout before they trust the position or
 * range.
 */
#include "dui/UIContainer.h"

#include <algorithm>

#include "dui/UILayout.h"
#include "dui/UIManager.h"

namespace DuiLib {
namespace {

// Copies what the layout functions need from one child into plain data. The estimate is made
// against the room inside the container's inset, the same for each child.
layout::Child FactsOf(CControlUI* c, SIZE available) {
  layout::Child facts;
  facts.visible = c->IsOwnVisible();
  facts.floating = c->IsFloat();
  facts.fixed = c->EstimateSize(available);
  facts.minSize = SIZE{c->GetMinWidth(), c->GetMinHeight()};
  facts.maxSize = SIZE{c->GetMaxWidth(), c->GetMaxHeight()};
  facts.padding = c->GetPadding();
  facts.floatPos = c->GetFloatPos();
  return facts;
}

}  // namespace

CContainerUI::CContainerUI() = default;

// Children are deleted only while auto-destroy is on; otherwise their owner is elsewhere. The
// scroll bar is not among m_items and belongs to the container in either case.
CContainerUI::~CContainerUI() {
  for (CControlUI* item : m_items) {
    if (m_bAutoDestroy) delete item;
  }
  m_items.clear();
  delete m_pVerticalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  // The cast must come before the conversion to LPVOID: with several base classes the interface
  // may lie at another address than the object, and a void pointer cannot be adjusted afterwards.
  if (pstrName && std::wcscmp(pstrName, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (pstrName && std::wcscmp(pstrName, L"Container") == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  auto it = std::find(m_items.begin(), m_items.end(), pControl);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int at = GetItemIndex(pControl);
  if (at < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
  m_items.erase(m_items.begin() + at);
  // The index counts in the list without the control, so the control ends up exactly at iIndex:
  // moving A to 2 in [A, B, C] gives [B, C, A].
  m_items.insert(m_items.begin() + iIndex, pControl);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, static_cast<int>(m_items.size())); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  // An index equal to the count is valid and appends, which Add relies on.
  if (!pControl || iIndex < 0 || iIndex > static_cast<int>(m_items.size())) return false;
  // Without a manager only the parent is recorded; SetManager passes the manager down to the
  // children once the container gets one.
  if (m_pManager) {
    m_pManager->InitControls(pControl, this);
  } else {
    pControl->SetManager(nullptr, this, false);
  }
  // A visibility change reaches only the children present at that time, so one that joins a hidden
  // container has to be told here.
  if (!IsVisible()) pControl->SetInternVisible(false);
  m_items.insert(m_items.begin() + iIndex, pControl);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int at = GetItemIndex(pControl);
  if (at < 0) return false;
  return RemoveAt(at, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* item = GetItemAt(iIndex);
  if (!item) return false;
  m_items.erase(m_items.begin() + iIndex);
  NeedUpdate();
  // From here on a kept item belongs to the caller; it is already out of the list.
  if (bDoNotDestroy || !m_bAutoDestroy) return true;
  if (m_pManager) {
    // Handing the item over instead of deleting it here matters when the removal is called from
    // one of the item's own handlers.
    m_pManager->AddDelayedCleanup(item);
  } else {
    delete item;
  }
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // The list is emptied before any child is destroyed, so code that runs during destruction finds
  // no half-deleted children in it.
  items.swap(m_items);
  m_iScrollPos = 0;
  NeedUpdate();
  if (!m_bAutoDestroy) return;
  for (CControlUI* item : items) {
    if (m_pManager) {
      m_pManager->AddDelayedCleanup(item);
    } else {
      delete item;
    }
  }
}

void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  // Children follow the container's resulting state, not the flag just passed, since the container
  // may still be hidden from above.
  for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool bEnable) { CControlUI::SetEnabled(bEnable); }

void CContainerUI::SetMouseEnabled(bool bEnable) { CControlUI::SetMouseEnabled(bEnable); }

// Places all visible children inside m_rcItem, which the caller must have set first. Stacked
// layout ignores child padding and scrolling; linear layout runs along the axis chosen by vertical
// and is shifted by the scroll position.
void CContainerUI::ApplyLayout(bool vertical, bool stacked) {
  std::vector<layout::Child> facts;
  RECT area = layout::Deflate(m_rcItem, m_rcInset);
  SIZE available{area.right - area.left, area.bottom - area.top};
  facts.reserve(m_items.size());
  for (CControlUI* item : m_items) facts.push_back(FactsOf(item, available));
  layout::Result result = stacked ? layout::Stacked(m_rcItem, m_rcInset, facts)
                                  : layout::Linear(vertical, m_rcItem, m_rcInset, m_iChildPadding, facts,
                                                   m_bScrollVertical ? m_iScrollPos : 0);
  if (m_bScrollVertical && !stacked) {
    int room = vertical ? available.cy : available.cx;
    // The range is the part of the content that does not fit: a length of 500 in a room of 300
    // gives 200, and content that fits gives 0.
    m_iScrollRange = std::max(0, result.contentLength - room);
    // Content may have shrunk or the room grown since the last scroll. With a range of 200, a
    // position of 250 is pulled back to 200, and the rectangles are computed again because the
    // first ones used the old offset.
    if (m_iScrollPos > m_iScrollRange) {
      m_iScrollPos = m_iScrollRange;
      result = layout::Linear(vertical, m_rcItem, m_rcInset, m_iChildPadding, facts, m_iScrollPos);
    }
    if (m_pVerticalScrollBar) {
      // The range has to be set before the position, because the bar clamps a position to the
      // range it holds at that moment.
      m_pVerticalScrollBar->SetScrollRange(m_iScrollRange);
      m_pVerticalScrollBar->SetScrollPos(m_iScrollPos);
      m_pVerticalScrollBar->SetVisible(m_iScrollRange > 0);
    }
  }
  for (size_t i = 0; i < m_items.size(); ++i) {
    // Hidden children keep their former rectangle. The facts and the rectangles share the index of
    // m_items.
    if (!facts[i].visible) continue;
    m_items[i]->SetPos(result.rects[i], false);
  }
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base call has to come first, as ApplyLayout works from m_rcItem. A plain container stacks
  // its children instead of lining them up.
  CControlUI::SetPos(rc, bNeedInvalidate);
  ApplyLayout(true, true);
}

void CContainerUI::DoEvent(TEventUI& event) {
  // The wheel is consumed only when there is something to scroll; otherwise the base class gets
  // the event. Each event moves by one line step, however large its delta.
  if (event.Type == UIEVENT_SCROLLWHEEL && m_bScrollVertical && m_iScrollRange > 0) {
    // wParam as WM_MOUSEWHEEL's: a positive delta scrolls up.
    int delta = static_cast<short>(HIWORD(event.wParam));
    if (delta > 0) {
      LineUp();
    } else {
      LineDown();
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  if (name == L"inset") {
    RememberAttribute(pstrName, pstrValue);
    SetInset(ParseRect(pstrValue));
  } else if (name == L"childpadding") {
    RememberAttribute(pstrName, pstrValue);
    SetChildPadding(ParseInt(pstrValue));
  } else if (name == L"vscrollbar") {
    RememberAttribute(pstrName, pstrValue);
    // The horizontal flag is passed back unchanged, so that this attribute does not reset the
    // other one.
    EnableScrollBar(ParseBool(pstrValue), m_bScrollHorizontal);
  } else if (name == L"hscrollbar") {
    RememberAttribute(pstrName, pstrValue);
    m_bScrollHorizontal = ParseBool(pstrValue);
  } else if (name == L"mousechild") {
    RememberAttribute(pstrName, pstrValue);
    SetMouseChildEnabled(ParseBool(pstrValue));
  } else if (name == L"autodestroy") {
    RememberAttribute(pstrName, pstrValue);
    SetAutoDestroy(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  for (CControlUI* item : m_items) item->SetManager(pManager, this, bInit);
  // The bar is not in m_items, so the loop above does not reach it.
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

// Searches the subtree depth first and returns the first control that Proc accepts. Unless
// UIFIND_ME_FIRST is set the container is asked after its children, so a hit test finds the
// innermost control. With UIFIND_HITTEST, pData must point to a POINT.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0) {
    POINT pt = *static_cast<POINT*>(pData);
    // Left and top edges count as inside, right and bottom as outside, so a point on the border of
    // two adjoining controls belongs to just one.
    if (!(pt.x >= m_rcItem.left && pt.x < m_rcItem.right && pt.y >= m_rcItem.top && pt.y < m_rcItem.bottom)) {
      return nullptr;
    }
    // With mouse input for children off, the container answers for its whole area; if it takes no
    // mouse input either, the point passes through the entire subtree.
    if (!m_bMouseChildEnabled) return m_bMouseEnabled ? Proc(this, pData) : nullptr;
  }
  if ((uFlags & UIFIND_ME_FIRST) != 0) {
    if (CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags)) return me;
  }
  if ((uFlags & UIFIND_HITTEST) != 0) {
    // Later children lie on top; floats lie above the flow.
    for (int pass = 0; pass < 2; ++pass) {
      for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        // The first pass looks at floating children only, the second at the others.
        if ((*it)->IsFloat() != (pass == 0)) continue;
        if (CControlUI* found = (*it)->FindControl(Proc, pData, uFlags)) return found;
      }
    }
  } else {
    for (CControlUI* item : m_items) {
      if (CControlUI* found = item->FindControl(Proc, pData, uFlags)) return found;
    }
  }
  // The container was already asked before its children and must not be asked twice.
  if ((uFlags & UIFIND_ME_FIRST) != 0) return nullptr;
  return CControlUI::FindControl(Proc, pData, uFlags);
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CControlUI::DoPaint(hDC, rcPaint);
  // Children are cut to the container, so rows scrolled out of a list do not show around it.
  IRenderUI* renderer = GetRenderer();
  if (renderer) renderer->PushClip(m_rcItem);
  for (CControlUI* item : m_items) {
    if (item->IsVisible()) item->DoPaint(hDC, rcPaint);
  }
  // Each push needs its pop, since clips intersect. The bar below is drawn after the children and
  // thus lies over them.
  if (renderer) renderer->PopClip();
  // A container that scrolls shows where its view is: a thin bar over its right edge, the
  // thumb's length the share of the content in view.
  const int height = m_rcItem.bottom - m_rcItem.top;
  // A positive range is needed as divisor below, and a height above 16 leaves the smallest thumb
  // room to move.
  if (renderer && m_bScrollVertical && m_iScrollRange > 0 && height > 16 && m_rcItem.right - m_rcItem.left > 16) {
    const long long content = static_cast<long long>(height) + m_iScrollRange;
    // With height 300 and range 200 the content is 500 and the thumb 300 * 300 / 500 = 180. At
    // position 100 it starts (300 - 180) * 100 / 200 = 60 below the top; at 200 it starts at 120
    // and ends at the bottom edge. The 64-bit products avoid overflow.
    const int thumb = std::max(16, static_cast<int>(static_cast<long long>(height) * height / content));
    const int top = m_rcItem.top + static_cast<int>(static_cast<long long>(height - thumb) * m_iScrollPos / m_iScrollRange);
    renderer->FillRect(RECT{m_rcItem.right - 8, m_rcItem.top, m_rcItem.right, m_rcItem.bottom}, 0x60E4E6EAu);
    renderer->FillRect(RECT{m_rcItem.right - 7, top + 1, m_rcItem.right - 2, top + thumb - 1}, 0xFFB8BEC6u);
  }
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  m_bScrollVertical = bEnableVertical;
  m_bScrollHorizontal = bEnableHorizontal;
  // The bar is created on first use and kept when scrolling is turned off again. It stays hidden
  // until ApplyLayout finds content that does not fit.
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetManager(m_pManager, this, false);
    m_pVerticalScrollBar->SetVisible(false);
  }
  NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
  // A pending layout may still change the position, for example after items were removed, so it is
  // carried out before reading.
  if (m_pManager) m_pManager->UpdateLayout();
  return SIZE{0, m_iScrollPos};
}

SIZE CContainerUI::GetScrollRange() const {
  if (m_pManager) m_pManager->UpdateLayout();
  return SIZE{0, m_iScrollRange};
}

void CContainerUI::SetScrollPos(SIZE szPos) {
  // The range must be current before the clamp; otherwise a scroll right after adding items would
  // be cut to the old range. Only cy is used.
  if (m_pManager) m_pManager->UpdateLayout();
  int wanted = std::clamp(static_cast<int>(szPos.cy), 0, std::max(0, m_iScrollRange));
  if (wanted == m_iScrollPos) return;
  m_iScrollPos = wanted;
  NeedUpdate();
}

// Stepping past either end is harmless, because SetScrollPos clamps the target. The page steps
// rely on this too.
void CContainerUI::LineUp() { SetScrollPos(SIZE{0, GetScrollPos().cy - kLineSize}); }
void CContainerUI::LineDown() { SetScrollPos(SIZE{0, GetScrollPos().cy + kLineSize}); }

void CContainerUI::PageUp() {
  // A page is the height inside the inset, not the full height of the control.
  RECT area = layout::Deflate(GetPos(), m_rcInset);
  SetScrollPos(SIZE{0, GetScrollPos().cy - (area.bottom - area.top)});
}

void CContainerUI::PageDown() {
  RECT area = layout::Deflate(GetPos(), m_rcInset);
  SetScrollPos(SIZE{0, GetScrollPos().cy + (area.bottom - area.top)});
}

void CContainerUI::HomeUp() { SetScrollPos(SIZE{0, 0}); }
void CContainerUI::EndDown() { SetScrollPos(SIZE{0, GetScrollRange().cy}); }

void CContainerUI::EnsureVisible(CControlUI* pControl) {
  // Works for direct children only; a deeper descendant is ignored.
  if (GetItemIndex(pControl) < 0) return;
  RECT area = layout::Deflate(GetPos(), m_rcInset);
  RECT item = pControl->GetPos();
  int pos = m_iScrollPos;
  // Item positions already include the current scroll, so the overhang is a correction to it. In a
  // view from 100 to 300, an item at 320 to 350 adds 50 and one at 60 to 90 subtracts 40.
  if (item.top < area.top) pos -= area.top - item.top;
  if (item.bottom > area.bottom) pos += item.bottom - area.bottom;
  SetScrollPos(SIZE{0, pos});
}

std::wstring CContainerUI::DumpDetails() const {
  if (!m_bScrollVertical || m_iScrollRange == 0) return L"";
  return L"scroll=\"" + std::to_wstring(m_iScrollPos) + L"/" + std::to_wstring(m_iScrollRange) + L"\"";
}

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // Calls CControlUI directly, because the CContainerUI version would first place the children
  // stacked.
  CControlUI::SetPos(rc, bNeedInvalidate);
  ApplyLayout(true, false);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  ApplyLayout(false, false);
}

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// Makes the page at m_iCurSel visible and hides the others; an index of -1 hides them all. Layout
// skips hidden children, so NeedUpdate is needed to give a newly shown page its place.
void CTabLayoutUI::ShowSelected() {
  for (int i = 0; i < GetCount(); ++i) m_items[static_cast<size_t>(i)]->SetVisible(i == m_iCurSel);
  NeedUpdate();
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  // A selection requested before its page existed is waiting. With m_iInitSel at 2, it takes
  // effect when the third page arrives, and -1 then marks it as done.
  if (m_iInitSel >= 0) {
    if (m_iInitSel < GetCount()) {
      m_iCurSel = m_iInitSel;
      m_iInitSel = -1;
    }
  } else if (m_iCurSel < 0) {
    m_iCurSel = iIndex;
  } else if (iIndex <= m_iCurSel) {
    // An insertion at or before the selected page shifts that page by one: with 1 selected,
    // inserting at 0 makes it 2, so the same page stays in view.
    ++m_iCurSel;
  }
  ShowSelected();
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int at = GetItemIndex(pControl);
  if (at < 0) return false;
  if (!CContainerUI::RemoveAt(at, bDoNotDestroy)) return false;
  // An index beyond the last page falls back to the last one, and to -1 when no page is left.
  if (m_iCurSel >= GetCount()) m_iCurSel = GetCount() - 1;
  ShowSelected();
  return true;
}

void CTabLayoutUI::RemoveAll() {
  // With no selection left, the next page added becomes the selected one, unless a requested index
  // is still waiting.
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int iIndex) {
  if (iIndex < 0 || iIndex >= GetCount()) return false;
  // Choosing the current page again succeeds without a notification.
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  m_iCurSel = iIndex;
  ShowSelected();
  // Sent after the switch, so a handler already finds the new page selected. wParam carries the
  // new index, lParam the previous one.
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(m_iCurSel), old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) { return SelectItem(GetItemIndex(pControl)); }

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  ApplyLayout(true, true);
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (pstrName && std::wcscmp(pstrName, L"selectedid") == 0) {
    RememberAttribute(pstrName, pstrValue);
    int index = ParseInt(pstrValue);
    // Selecting by attribute sends no notification. A negative index changes nothing.
    if (index >= 0 && index < GetCount()) {
      m_iCurSel = index;
      ShowSelected();
    } else if (index >= 0) {
      m_iInitSel = index;  // the pages follow in the layout
    }
    return;
  }
  CContainerUI::SetAttribute(pstrName, pstrValue);
}

std::wstring CTabLayoutUI::DumpDetails() const { return L"cursel=\"" + std::to_wstring(m_iCurSel) + L"\""; }

LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"ScrollBar") == 0) return this;
  return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetScrollRange(int nRange) {
  // A negative range counts as 0, which keeps the bounds of both clamps valid. A shrinking range
  // pulls the position along: 80 becomes 50 when the range drops to 50.
  m_nRange = std::max(0, nRange);
  m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
}

void CScrollBarUI::SetScrollPos(int nPos) { m_nScrollPos = std::clamp(nPos, 0, m_nRange); }

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (pstrName && std::wcscmp(pstrName, L"hor") == 0) {
    RememberAttribute(pstrName, pstrValue);
    m_bHorizontal = ParseBool(pstrValue);
    return;
  }
  if (pstrName && std::wcscmp(pstrName, L"range") == 0) {
    RememberAttribute(pstrName, pstrValue);
    SetScrollRange(ParseInt(pstrValue));
    return;
  }
  CControlUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
