/*
 * Implements list rows, the list with its header and body, and a combo box, all sharing one
 * selection protocol. A row turns clicks and keys into SelectItem calls on its owner; the owner
 * keeps the current index, deselects the old row, selects the new one and sends the notification.
 * Rows and owners find each other through GetInterface by name. Rows cache their own index, so an
 * owner has to re-index after it inserts, moves or removes one. In CListUI the item calls work on
 * the inner body, while header and body are the children of the outer layout.
 */
#include "dui/UIList.h"

#include <algorithm>

#include "dui/UIManager.h"

namespace DuiLib {
namespace {

bool Named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

// The cast from a void pointer adjusts nothing, so a GetInterface that answers to ListItem must
// itself cast to IListItemUI* before it returns. Returning a plain this could give a wrong address
// in a class with several bases.
IListItemUI* AsItem(CControlUI* control) {
  return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}

}  // namespace

// ---- elements ----

void CListElementCore::SetOwner(CControlUI* pOwner) {
  // A null owner, or a control that is no list owner, leaves the row without one. Its clicks then
  // select nothing and its keys are reported as unhandled.
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

// Only sets the row's own flag and asks for a repaint; the owner's current index stays as it was.
// To change the selection, call the owner's SelectItem, which calls this for both rows.
bool CListElementCore::Select(bool bSelect, bool) {
  m_bSelected = bSelect;
  m_self->Invalidate();
  return true;
}

// Shared by plain and container rows. True means the event is used up and the caller's base class
// does not get it.
bool CListElementCore::HandleElementEvent(TEventUI& event) {
  CPaintManagerUI* manager = m_self->GetManager();
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      // A disabled row swallows the press: it neither selects nor notifies, and the base class
      // does not see it.
      if (!m_self->IsEnabled()) return true;
      // Selecting comes before the click notification, so a click handler already finds the new
      // selection in the owner.
      if (m_pOwner) m_pOwner->SelectItem(m_iIndex, true);
      if (manager && event.Type == UIEVENT_BUTTONDOWN) manager->SendNotify(m_self, DUI_MSGTYPE_ITEMCLICK);
      if (manager && event.Type == UIEVENT_RBUTTONDOWN) {
        // The point is packed into 16-bit halves, x low and y high: (300, 20) becomes 0x0014012C.
        manager->SendNotify(m_self, DUI_MSGTYPE_MENU, 0, MAKELPARAM(event.ptMouse.x, event.ptMouse.y));
      }
      return true;
    case UIEVENT_DBLCLICK:
      if (m_self->IsEnabled()) m_self->Activate();
      return true;
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP:
      return true;
    case UIEVENT_KEYDOWN:
      if (!m_pOwner) return false;
      if (event.chKey == VK_UP) {
        // The neighbour comes from the cached m_iIndex, so it is right only as long as the owner
        // has re-indexed after every change to the rows.
        m_pOwner->SelectItem(m_iIndex - 1, true);
        return true;
      }
      if (event.chKey == VK_DOWN) {
        m_pOwner->SelectItem(m_iIndex + 1, true);
        return true;
      }
      if (event.chKey == VK_RETURN) {
        m_self->Activate();
        return true;
      }
      return false;
    default:
      return false;
  }
}

LPCTSTR CListElementUI::GetClass() const { return L"ListElementUI"; }

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (Named(pstrName, L"ListElement")) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

// The base class decides whether activation is allowed, and listeners hear of it only when it
// succeeds. Double click and Enter both end here.
bool CListElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    m_uButtonState |= UISTATE_HOT;
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uButtonState &= ~static_cast<UINT>(UISTATE_HOT);
    return;
  }
  // Whatever the shared handler refuses, such as keys other than the arrows and Enter, goes on to
  // the base class.
  if (HandleElementEvent(event)) return;
  CControlUI::DoEvent(event);
}

void CListElementUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  // A hidden row must not stay selected. Visibility is read back after the base call instead of
  // trusting bVisible, and the owner's SelectItem(-1) calls Select(false) on this row in turn.
  if (!IsVisible() && m_bSelected && m_pOwner) m_pOwner->SelectItem(-1);
}

std::wstring CListElementUI::DumpDetails() const { return m_bSelected ? L"selected" : L""; }

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"ListLabelElement")) return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterface(pstrName);
}

SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) { return CListElementUI::EstimateSize(szAvailable); }

LPCTSTR CListTextElementUI::GetClass() const { return L"ListTextElementUI"; }

LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"ListTextElement")) return static_cast<CListTextElementUI*>(this);
  // Each class checks its own name and hands the rest up, so a text row also answers to
  // ListLabelElement, ListElement and ListItem.
  return CListLabelElementUI::GetInterface(pstrName);
}

CDuiString CListTextElementUI::GetText(int iIndex) const {
  // A column that was never set reads as empty text, so callers need no range check.
  if (iIndex < 0 || iIndex >= static_cast<int>(m_texts.size())) return L"";
  return m_texts[static_cast<size_t>(iIndex)];
}

void CListTextElementUI::SetText(int iIndex, LPCTSTR pstrText) {
  // Indexes outside 0 to 1000 are ignored without a word, which also bounds how far the vector can
  // grow. With two texts stored, setting index 4 grows it to five and leaves 2 and 3 empty.
  if (iIndex < 0 || iIndex > 1000) return;
  if (iIndex >= static_cast<int>(m_texts.size())) m_texts.resize(static_cast<size_t>(iIndex) + 1);
  m_texts[static_cast<size_t>(iIndex)] = pstrText ? pstrText : L"";
  Invalidate();
}

std::wstring CListTextElementUI::DumpDetails() const {
  std::wstring out = CListElementUI::DumpDetails();
  for (size_t i = 0; i < m_texts.size(); ++i) {
    // The space goes in only when something stands before it. A selected row with texts a and b
    // gives: selected col0="a" col1="b".
    out += std::wstring(out.empty() ? L"" : L" ") + L"col" + std::to_wstring(i) + L"=\"" + m_texts[i] + L"\"";
  }
  return out;
}

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  // This row builds on the container and not on CListElementUI, so it has to answer to ListItem
  // itself; without that the list could not index or select it.
  if (Named(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (Named(pstrName, L"ListContainerElement")) return static_cast<CListContainerElementUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

bool CListContainerElementUI::Activate() {
  if (!CContainerUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    m_uButtonState |= UISTATE_HOT;
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uButtonState &= ~static_cast<UINT>(UISTATE_HOT);
    return;
  }
  if (HandleElementEvent(event)) return;
  CContainerUI::DoEvent(event);
}

void CListContainerElementUI::SetPos(RECT rc, bool bNeedInvalidate) { CContainerUI::SetPos(rc, bNeedInvalidate); }

std::wstring CListContainerElementUI::DumpDetails() const { return m_bSelected ? L"selected" : L""; }

// ---- header ----

LPCTSTR CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }

LPVOID CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"ListHeaderItem")) return static_cast<CListHeaderItemUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

LPCTSTR CListHeaderUI::GetClass() const { return L"ListHeaderUI"; }

LPVOID CListHeaderUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"ListHeader")) return static_cast<CListHeaderUI*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
  SIZE size = CHorizontalLayoutUI::EstimateSize(szAvailable);
  // Applies only when the base measured no height and there are columns. An empty header stays at
  // height 0.
  if (size.cy == 0 && GetCount() > 0) size.cy = 22;  // a header without a height shows one line
  return size;
}

LPCTSTR CListBodyUI::GetClass() const { return L"ListBodyUI"; }

// ---- list ----

CListUI::CListUI() {
  m_pHeader = new CListHeaderUI;
  m_pList = new CListBodyUI;
  m_pList->EnableScrollBar(true, false);
  // The base class calls are needed. The list's own AddAt would treat the header as a replacement
  // for itself and would put the body inside the body.
  CVerticalLayoutUI::AddAt(m_pHeader, 0);
  CVerticalLayoutUI::AddAt(m_pList, 1);
}

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"List")) return static_cast<CListUI*>(this);
  if (Named(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

// Item calls are redirected to the body, so index 0 is the first row and never the header.
CControlUI* CListUI::GetItemAt(int iIndex) const { return m_pList->GetItemAt(iIndex); }
int CListUI::GetItemIndex(CControlUI* pControl) const { return m_pList->GetItemIndex(pControl); }

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  // The old position has to be read before the move, because afterwards only the new one can be
  // found.
  int old = m_pList->GetItemIndex(pControl);
  if (!m_pList->SetItemIndex(pControl, iIndex)) return false;
  // Rows between the two positions shift, so numbering restarts at the smaller one: moving row 5
  // to 2, or 2 to 5, renumbers from 2.
  Reindex(std::min(old, iIndex));
  return true;
}

int CListUI::GetCount() const { return m_pList->GetCount(); }

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// Sorts the child by what it answers to: a header replaces the current one, a header item becomes
// a column, anything else becomes a row. The index matters for rows only.
bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!pControl) return false;
  if (pControl->GetInterface(L"ListHeader")) {
    // A header from the layout takes the place of the empty one (the list's own Remove works
    // on the elements, so the header goes by hand).
    auto old = std::find(m_items.begin(), m_items.end(), static_cast<CControlUI*>(m_pHeader));
    if (old != m_items.end()) m_items.erase(old);
    // With a manager the old header is queued, which also drops focus, hover and timers that point
    // into it. Without one there is no queue, so it is deleted at once.
    if (m_pManager) {
      m_pManager->AddDelayedCleanup(m_pHeader);
    } else {
      delete m_pHeader;
    }
    m_pHeader = static_cast<CListHeaderUI*>(pControl);
    // Must be the base class call: the list's own AddAt would enter this branch again and dispose
    // of the header just stored.
    CVerticalLayoutUI::AddAt(m_pHeader, 0);
    return true;
  }
  if (pControl->GetInterface(L"ListHeaderItem")) {
    m_pHeader->Add(pControl);
    // The cap bounds the column rectangles that SetPos writes.
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), 32);
    return true;
  }
  if (!m_pList->AddAt(pControl, iIndex)) return false;
  // A control that is no list item may still be added. It takes up an index but SelectItem refuses
  // it.
  if (IListItemUI* item = AsItem(pControl)) item->SetOwner(this);
  // Inserting at or above the selected row pushes it down: with row 3 selected, inserting at 3
  // makes it 4, inserting at 4 leaves it. With no selection, -1 stays.
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  Reindex(iIndex);
  return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int at = m_pList->GetItemIndex(pControl);
  // The header is not in the body, so a request to remove it ends here with false.
  if (at < 0) return false;
  return RemoveAt(at, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (!m_pList->RemoveAt(iIndex, bDoNotDestroy)) return false;
  // Keeps the selection on the same row: with 5 selected, removing 2 makes it 4 and removing 5
  // leaves none. No notification is sent for either.
  if (iIndex == m_iCurSel) {
    m_iCurSel = -1;
  } else if (iIndex < m_iCurSel) {
    --m_iCurSel;
  }
  Reindex(iIndex);
  return true;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  m_pList->RemoveAll();
}

void CListUI::Reindex(int from) {
  // Controls that are no list items are skipped but still counted, so a row's index is its place
  // in the body.
  for (int i = std::max(from, 0); i < m_pList->GetCount(); ++i) {
    if (IListItemUI* item = AsItem(m_pList->GetItemAt(i))) item->SetIndex(i);
  }
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  // Selecting the current row again succeeds without a second notification.
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  // With nothing selected this asks for item -1 and relies on getting null back, which AsItem
  // passes through.
  if (IListItemUI* previous = AsItem(GetItemAt(m_iCurSel))) previous->Select(false);
  if (iIndex < 0) {
    m_iCurSel = -1;
    return true;
  }
  CControlUI* control = GetItemAt(iIndex);
  IListItemUI* item = AsItem(control);
  // A null control gives a null item, so the first test also guards the two calls on control. On
  // failure nothing is selected, since the previous row was already deselected.
  if (!item || !control->IsVisible() || !control->IsEnabled()) {
    m_iCurSel = -1;
    return false;
  }
  // The index is stored before the row, focus and notification calls, so code they run already
  // sees the new selection.
  m_iCurSel = iIndex;
  item->Select(true);
  EnsureVisible(iIndex);
  if (bTakeFocus && m_pManager) m_pManager->SetFocus(control);
  if (bTriggerEvent && m_pManager) {
    // Carries the new index in wParam and the old one in lParam: moving from row 2 to 5 sends 5
    // and 2, and a first selection sends -1 as the old one.
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), old);
  }
  return true;
}

void CListUI::EnsureVisible(int iIndex) {
  if (CControlUI* item = GetItemAt(iIndex)) m_pList->EnsureVisible(item);
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    m_pList->DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && (event.chKey == VK_UP || event.chKey == VK_DOWN)) {
    // Reached when the list handles the key itself. With nothing selected, Up gives -2 and Down
    // gives 0, and both end on row 0.
    SelectItem(std::max(0, m_iCurSel + (event.chKey == VK_UP ? -1 : 1)), true);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // A header shows when it has columns or a height, unless the layout hides it.
  m_pHeader->SetVisible(!m_bHeaderHidden && (m_pHeader->GetCount() > 0 || m_pHeader->GetFixedHeight() > 0));
  CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
  if (!m_pHeader) return;
  // Column rectangles are copied after the layout above, because that is what gives the header
  // items their positions.
  m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), 32);
  for (int i = 0; i < m_ListInfo.nColumns; ++i) m_ListInfo.rcColumn[i] = m_pHeader->GetItemAt(i)->GetPos();
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  if (name == L"header") {
    RememberAttribute(pstrName, pstrValue);
    // Any value other than hidden allows the header again. The change shows at the next SetPos.
    m_bHeaderHidden = std::wstring(pstrValue ? pstrValue : L"") == L"hidden";
  } else if (name == L"itemfont") {
    RememberAttribute(pstrName, pstrValue);
    m_ListInfo.nFont = ParseInt(pstrValue);
  } else if (name == L"itemtextcolor") {
    RememberAttribute(pstrName, pstrValue);
    m_ListInfo.dwTextColor = ParseColor(pstrValue);
  } else if (name == L"itembkimage" || name == L"itemselectedimage" || name == L"itemhotimage") {
    RememberAttribute(pstrName, pstrValue);
    CheckImage(pstrValue ? pstrValue : L"");
    CDuiString& image = name == L"itembkimage"         ? m_ListInfo.sBkImage
                        : name == L"itemselectedimage" ? m_ListInfo.sSelectedImage
                                                       : m_ListInfo.sHotImage;
    image = pstrValue ? pstrValue : L"";
  } else if (name == L"itemselectedtextcolor") {
    RememberAttribute(pstrName, pstrValue);
    m_ListInfo.dwSelectedTextColor = ParseColor(pstrValue);
  } else if (name == L"vscrollbar") {
    RememberAttribute(pstrName, pstrValue);
    m_pList->EnableScrollBar(ParseBool(pstrValue), false);
  } else if (name == L"inset" || name == L"childpadding") {
    // These go to the body so that they space the rows and not the header against the body.
    m_pList->SetAttribute(pstrName, pstrValue);
    RememberAttribute(pstrName, pstrValue);
  } else {
    CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
  }
}

std::wstring CListUI::DumpDetails() const {
  std::wstring out = L"cursel=\"" + std::to_wstring(m_iCurSel) + L"\"";
  std::wstring scroll = m_pList->DumpDetails();
  if (!scroll.empty()) out += L" " + scroll;
  return out;
}

// ---- combo ----

LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Combo")) return static_cast<CComboUI*>(this);
  // Lets SetOwner accept a combo, so its rows report their clicks here just as they do to a list.
  if (Named(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// Shows the selected item's text, or the combo's own text while nothing is selected.
CDuiString CComboUI::GetText() const {
  CControlUI* item = GetItemAt(m_iCurSel);
  return item ? item->GetText() : CControlUI::GetText();
}

// Renumbers all items and sets their owner in the same pass, so AddAt needs no separate step for a
// new item.
void CComboUI::Reindex() {
  for (int i = 0; i < GetCount(); ++i) {
    if (IListItemUI* item = AsItem(GetItemAt(i))) {
      item->SetIndex(i);
      item->SetOwner(this);
    }
  }
}

bool CComboUI::SelectItem(int iIndex, bool, bool bTriggerEvent) {
  // Cleared before the equality test, so picking the item that is already current also closes the
  // drop-down.
  m_bDropped = false;
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  if (IListItemUI* previous = AsItem(GetItemAt(m_iCurSel))) previous->Select(false);
  if (iIndex < 0 || iIndex >= GetCount()) {
    m_iCurSel = -1;
    // Both kinds of bad index clear the selection, but a negative one is a request to do so and
    // succeeds, while one past the end fails.
    return iIndex < 0;
  }
  m_iCurSel = iIndex;
  if (IListItemUI* item = AsItem(GetItemAt(iIndex))) item->Select(true);
  if (bTriggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), old);
  Invalidate();
  return true;
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  Reindex();
  return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int at = GetItemIndex(pControl);
  return at >= 0 && RemoveAt(at, bDoNotDestroy);
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
  if (iIndex == m_iCurSel) {
    m_iCurSel = -1;
  } else if (iIndex < m_iCurSel) {
    --m_iCurSel;
  }
  Reindex();
  return true;
}

void CComboUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // Set before the notification, so a listener finds the combo already marked as dropped.
  m_bDropped = true;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) Activate();
      return;
    case UIEVENT_BUTTONUP:
      return;
    case UIEVENT_SCROLLWHEEL: {
      // The wheel delta is signed and sits in the high word. Without the cast to short, -120 would
      // read as 65416 and each turn would move up.
      int delta = static_cast<short>(HIWORD(event.wParam));
      // The inner max keeps the upper bound at 0 for an empty combo, since std::clamp needs low
      // not above high. With three items and the last one current, 3 is clamped back to 2 and
      // nothing changes.
      SelectItem(std::clamp(m_iCurSel + (delta > 0 ? -1 : 1), 0, std::max(0, GetCount() - 1)));
      return;
    }
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_UP || event.chKey == VK_DOWN) {
        SelectItem(std::clamp(m_iCurSel + (event.chKey == VK_UP ? -1 : 1), 0, std::max(0, GetCount() - 1)));
        return;
      }
      break;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The items live in the drop-down, not in the box: they get no place of their own.
  CControlUI::SetPos(rc, bNeedInvalidate);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  if (name == L"itemfont") {
    RememberAttribute(pstrName, pstrValue);
    m_ListInfo.nFont = ParseInt(pstrValue);
  } else if (name == L"normalimage" || name == L"hotimage" || name == L"pushedimage" || name == L"disabledimage") {
    RememberAttribute(pstrName, pstrValue);
    CheckImage(pstrValue ? pstrValue : L"");
    CDuiString& image = name == L"normalimage" ? m_sNormalImage
                        : name == L"hotimage"  ? m_sHotImage
                        : name == L"pushedimage" ? m_sPushedImage
                                                 : m_sDisabledImage;
    image = pstrValue ? pstrValue : L"";
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

std::wstring CComboUI::DumpDetails() const { return L"cursel=\"" + std::to_wstring(m_iCurSel) + L"\""; }

}  // namespace DuiLib
