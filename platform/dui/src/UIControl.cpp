/*
 * Keeps the state of one control in the window tree: text, colours, sizes, visibility, focus and
 * the attributes it was given. Values arrive as strings through SetAttribute, one by one or split
 * from a list by SetAttributeList, and pass on to the typed setters. Setters that change geometry
 * mark the parent through NeedParentUpdate; SetPos later stores the new rectangle and clears the
 * mark, and GetPos asks the manager for a pending layout before it answers. Events the control
 * does not use climb to its parent. The manager pointer may be null, so calls through it are
 * guarded.
 */
#include "dui/UIControl.h"

#include <algorithm>

#include "dui/UIManager.h"
#include "dui/UIResource.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The manager can hold a pointer to this control, for example as its focus, so it is told before
  // the object is gone.
  if (m_pManager) m_pManager->ReapObjects(this);
}

void CControlUI::SetName(LPCTSTR pstrName) { m_sName = pstrName ? pstrName : L""; }

LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, L"Control") == 0) return this;
  return nullptr;
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// Init runs only when bInit is set and there is a parent. The layout builder attaches a root with
// bInit false and no parent, so such a root is not initialised from here.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && m_pParent) Init();
}

// Generation 1 is the parent and 2 the grandparent. The walk stops with null when the tree is less
// deep than asked, and zero or a negative generation gives null as well.
CControlUI* CControlUI::GetAncestor(int generation) const {
  CControlUI* up = m_pParent;
  for (int i = 1; i < generation && up; ++i) up = up->GetParent();
  return generation <= 0 ? nullptr : up;
}

void CControlUI::SetText(LPCTSTR pstrText) {
  CDuiString text(pstrText);
  // Setting the same text again costs no repaint.
  if (m_sText == text) return;
  m_sText = text;
  Invalidate();
}

void CControlUI::SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText ? pstrText : L""; }

// Runs when the reference is set, so an unreadable one is logged then and not at some later paint.
// The image itself is not used here, and the caller keeps the reference even if this check fails.
void CControlUI::CheckImage(const std::wstring& reference) {
  if (reference.empty()) return;
  TImageReference ref = ParseImageReference(reference);
  if (!ref.parsed) {
    LogError(L"image reference cannot be read: " + reference);
    return;
  }
  CResourceStore::Instance().GetImage(ref.file);
}

void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  m_sBkImage = pStrImage ? pStrImage : L"";
  CheckImage(m_sBkImage);
  Invalidate();
}

void CControlUI::SetBkColor(DWORD dwBackColor) { m_dwBackColor = dwBackColor; }
void CControlUI::SetBorderColor(DWORD dwBorderColor) { m_dwBorderColor = dwBorderColor; }
void CControlUI::SetBorderSize(int nSize) { m_nBorderSize = nSize; }

// Brings a pending layout up to date first, so a caller that has just changed a size does not read
// the old rectangle. Code that reads m_rcItem directly, as FindControl and Invalidate do, skips
// that step.
const RECT& CControlUI::GetPos() const {
  if (m_pManager) m_pManager->UpdateLayout();
  return m_rcItem;
}

void CControlUI::SetPos(RECT rc, bool) {
  // An inverted rectangle collapses to zero size at its left or top edge: left 50 and right 30
  // become left 50 and right 50, so width and height are not negative.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  m_rcItem = rc;
  m_bUpdateNeeded = false;
  m_bSetPos = true;
}

int CControlUI::GetWidth() const { return GetPos().right - GetPos().left; }
int CControlUI::GetHeight() const { return GetPos().bottom - GetPos().top; }

void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE szXY) {
  m_rcFloat.left = szXY.cx;
  m_rcFloat.top = szXY.cy;
  NeedParentUpdate();
}

// A negative size is ignored and the earlier value stays; the height, minimum and maximum setters
// below follow the same rule. The parent is marked, not this control, because a new size also
// moves its siblings.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::SetFloat(bool bFloat) {
  m_bFloat = bFloat;
  NeedParentUpdate();
}

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  // Taken before the flag changes, because focus is to be given up only when the control really
  // goes from seen to unseen.
  bool wasVisible = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused && !bVisible) m_bFocused = false;
  if (!IsVisible() && wasVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  NeedParentUpdate();
}

// Gives up the focus when hiding but asks for no layout, unlike SetVisible; a caller that needs
// one requests it separately.
void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool bEnable) {
  if (m_bEnabled == bEnable) return;
  m_bEnabled = bEnable;
  if (bEnable) {
    m_uButtonState &= ~UISTATE_DISABLED;
  } else {
    // Disabling overwrites the whole state, so other state bits are dropped too. Enabling clears
    // just the disabled bit.
    m_uButtonState = UISTATE_DISABLED;
  }
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

// Each name is kept once, in the order first seen, and a repeated name replaces its value. Names
// are compared with case.
void CControlUI::RememberAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L""), value(pstrValue ? pstrValue : L"");
  for (auto& entry : m_attributes) {
    if (entry.first == name) {
      entry.second = value;
      return;
    }
  }
  m_attributes.emplace_back(name, value);
}

CDuiString CControlUI::GetAttribute(LPCTSTR pstrName) const {
  for (const auto& entry : m_attributes) {
    if (entry.first == (pstrName ? pstrName : L"")) return entry.second;
  }
  return L"";
}

// Names match exactly, in lower case. An unknown name has no effect on the control but is still
// remembered, so GetAttribute can return it. A null name or value is ignored.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  RememberAttribute(pstrName, pstrValue);
  std::wstring name(pstrName);
  if (name == L"pos") {
    RECT rc = ParseRect(pstrValue);
    m_rcFloat = rc;
    // A rectangle of 10, 20, 110, 50 puts the control at 10, 20 and fixes its size to 100 by 30.
    // With 10, 20, 0, 0 the differences are -10 and -20, so only the position is taken and the
    // fixed size stays.
    SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    if (size.cx > 0) m_cxyFixed.cx = size.cx;
    if (size.cy > 0) m_cxyFixed.cy = size.cy;
    NeedParentUpdate();
  } else if (name == L"padding") {
    SetPadding(ParseRect(pstrValue));
  } else if (name == L"bkcolor" || name == L"bkcolor1") {
    SetBkColor(ParseColor(pstrValue));
  } else if (name == L"bordercolor") {
    SetBorderColor(ParseColor(pstrValue));
  } else if (name == L"bordersize") {
    SetBorderSize(ParseInt(pstrValue));
  } else if (name == L"bkimage") {
    SetBkImage(pstrValue);
  } else if (name == L"width") {
    SetFixedWidth(ParseInt(pstrValue));
  } else if (name == L"height") {
    SetFixedHeight(ParseInt(pstrValue));
  } else if (name == L"minwidth") {
    SetMinWidth(ParseInt(pstrValue));
  } else if (name == L"minheight") {
    SetMinHeight(ParseInt(pstrValue));
  } else if (name == L"maxwidth") {
    SetMaxWidth(ParseInt(pstrValue));
  } else if (name == L"maxheight") {
    SetMaxHeight(ParseInt(pstrValue));
  } else if (name == L"name") {
    SetName(pstrValue);
  } else if (name == L"text") {
    SetText(pstrValue);
  } else if (name == L"tooltip") {
    SetToolTip(pstrValue);
  } else if (name == L"userdata") {
    SetUserData(pstrValue);
  } else if (name == L"tag") {
    SetTag(static_cast<UINT_PTR>(ParseInt(pstrValue)));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(pstrValue));
  } else if (name == L"mouse") {
    SetMouseEnabled(ParseBool(pstrValue));
  } else if (name == L"keyboard") {
    m_bKeyboardEnabled = ParseBool(pstrValue);
  } else if (name == L"visible") {
    SetVisible(ParseBool(pstrValue));
  } else if (name == L"menu") {
    SetContextMenuUsed(ParseBool(pstrValue));
  } else if (name == L"float") {
    SetFloat(ParseBool(pstrValue));
  }
}

// Reads name="value" pairs, with either kind of quote. In width="80" the equals sign is at 5 and
// the quotes at 6 and 9, so the value is the 2 characters from 7, and reading goes on at 10. The
// value ends at the same quote that opened it, so the other kind may stand inside. Broken input
// stops the reading, and pairs before it stay applied.
void CControlUI::SetAttributeList(LPCTSTR pstrList) {
  if (!pstrList) return;
  std::wstring list(pstrList);
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == L' ' || list[i] == L'\t' || list[i] == L'\r' || list[i] == L'\n')) ++i;
    size_t eq = list.find(L'=', i);
    if (eq == std::wstring::npos) return;
    std::wstring name = list.substr(i, eq - i);
    while (!name.empty() && name.back() == L' ') name.pop_back();
    size_t q = eq + 1;
    while (q < list.size() && list[q] == L' ') ++q;
    if (q >= list.size() || (list[q] != L'"' && list[q] != L'\'')) return;
    wchar_t quote = list[q];
    size_t end = list.find(quote, q + 1);
    if (end == std::wstring::npos) return;
    SetAttribute(name.c_str(), list.substr(q + 1, end - q - 1).c_str());
    i = end + 1;
  }
}

// Tests this control alone: the flags rule it out first, then Proc decides. With UIFIND_HITTEST
// pData must point to a POINT, as it is read as one here before Proc gets it.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0) {
    if (!m_bMouseEnabled) return nullptr;
    POINT pt = *static_cast<POINT*>(pData);
    // Right and bottom are outside: with left 10 and right 20, x 10 hits and x 20 does not, so two
    // controls that share an edge do not both claim a point.
    if (!(pt.x >= m_rcItem.left && pt.x < m_rcItem.right && pt.y >= m_rcItem.top && pt.y < m_rcItem.bottom)) {
      return nullptr;
    }
  }
  return Proc(this, pData);
}

// On a display the window draws the control again; headless nothing is drawn until asked.
void CControlUI::Invalidate() {
  if (m_pManager) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  if (!m_pManager) return;
  m_pManager->NeedUpdate();
  m_pManager->Invalidate();
}

// A change of size or visibility concerns the parent's arrangement; a control without a parent
// marks itself. The last call also reaches the manager when the parent has none yet and its
// NeedUpdate returned early.
void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
  } else {
    NeedUpdate();
  }
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// Returning ends the event here, while break lets it climb. A context menu event climbs unless
// this control has both a manager and its menu switched on; focus and timer events stay.
void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      return;
    case UIEVENT_TIMER:
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      if (m_pManager && IsContextMenuUsed()) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  // What the control does not handle goes to its parent, as a label inside a list row hands
  // the row its clicks.
  if (m_pParent) m_pParent->DoEvent(event);
}

// The order is the stacking: each step draws over the one before, so the border comes last and
// text lies above the images.
void CControlUI::DoPaint(HDC hDC, const RECT&) {
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}


void CControlUI::SetHSL(bool enable, short h, short s, short l) {
  m_bHSL = enable;
  m_H = h;
  m_S = s;
  m_L = l;
}

}  // namespace DuiLib
