/*
 * Implements the text-bearing controls, which form one inheritance chain where a class handles the
 * attribute, interface and event names it knows and passes the rest to its base. Text setters
 * store the raw string and then rebuild m_parsed, and size estimates, shown text and links are
 * read from that parsed form. Mouse and key events end in Activate(), which asks the base first
 * and then notifies through m_pManager. Options add a selected state on top of the click, and
 * options sharing a group name deselect one another through the manager's control tree.
 */
#include "dui/UILabel.h"

#include <cwchar>
#include <functional>

#include "dui/UIManager.h"

namespace DuiLib {
namespace {

// A null name matches nothing, so GetInterface(nullptr) falls through each class here to the
// CControlUI lookup.
bool Named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

// Pads to eight upper-case digits, so 0xFF becomes #000000FF. That is nine characters plus the
// terminator, well within the buffer.
std::wstring Hex(DWORD value) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"#%08X", value);
  return buffer;
}

// Right and bottom edges are outside: a rectangle from 0 to 10 contains x = 9 but not x = 10, and
// one with no width contains nothing.
bool Contains(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

}  // namespace

// ---- CLabelUI ----

LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }

// The result is an untyped pointer made from the named class, so a caller must cast it back to
// exactly that class. Derived classes test their own name first and then come here, which is why a
// button also answers to "Label".
LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Label")) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

// Must run after a change to m_sText or m_bShowHtml, because the readers of m_parsed do not check
// whether it is stale. Plain mode yields the whole text as a single run, and empty text yields no
// run.
void CLabelUI::Reparse() {
  if (m_bShowHtml) {
    m_parsed = ParseTextMarkup(m_sText);
  } else {
    m_parsed = ParsedText();
    m_parsed.plain = m_sText;
    if (!m_sText.empty()) {
      TextRun run;
      run.text = m_sText;
      m_parsed.runs.push_back(run);
    }
  }
  for (const TextRun& run : m_parsed.runs) {
    if (run.kind == TextRun::kImage) CheckImage(run.image);
  }
}

void CLabelUI::SetText(LPCTSTR pstrText) {
  // The base call comes first because Reparse() works from m_sText.
  CControlUI::SetText(pstrText);
  Reparse();
  // Text affects the estimated width only in auto-width mode, so the parent is left alone
  // otherwise.
  if (m_bAutoCalcWidth) NeedParentUpdate();
}

void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CLabelUI::SetShowHtml(bool bShowHtml) {
  m_bShowHtml = bShowHtml;
  Reparse();
}

// Shortens the text only when both the ellipsis and single-line styles are set. With room for 8
// characters, a 12-character text keeps its first 5 and gains three dots; a text of 8 or fewer is
// returned whole.
std::wstring CLabelUI::GetShownText() const {
  std::wstring plain = m_parsed.plain;
  if (!(m_uTextStyle & DT_END_ELLIPSIS) || !(m_uTextStyle & DT_SINGLELINE)) return plain;
  const RECT& rc = GetPos();  // lays the window out first when it is due
  int room = (rc.right - rc.left) - m_rcTextPadding.left - m_rcTextPadding.right;
  // m_bSetPos is tested after GetPos(), since that call may perform the pending layout. Without a
  // position or any room, the full text is returned.
  if (room <= 0 || !m_bSetPos) return plain;
  size_t fits = static_cast<size_t>(room / kCharWidth);
  if (plain.size() <= fits) return plain;
  // No letter fits beside the dots, so room for 2 characters gives two dots and room for none
  // gives an empty string.
  if (fits <= 3) return std::wstring(fits, L'.');
  return plain.substr(0, fits - 3) + L"...";
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  SIZE size = CControlUI::EstimateSize(szAvailable);
  if (m_bAutoCalcWidth) {
    // Counts the parsed plain text, not the raw string, so the width follows what GetShownText()
    // starts from. The height stays as the base estimated it.
    size.cx = static_cast<LONG>(m_parsed.plain.size()) * kCharWidth + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  return size;
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  std::wstring value(pstrValue ? pstrValue : L"");
  bool mine = true;
  if (name == L"align") {
    // Both bits are cleared first so that a new value replaces the old one; left alignment is
    // simply neither bit.
    m_uTextStyle &= ~static_cast<UINT>(DT_CENTER | DT_RIGHT);
    if (value.find(L"center") != std::wstring::npos) m_uTextStyle |= DT_CENTER;
    if (value.find(L"right") != std::wstring::npos) m_uTextStyle |= DT_RIGHT;
  } else if (name == L"valign") {
    m_uTextStyle &= ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM);
    if (value.find(L"vcenter") != std::wstring::npos || value.find(L"center") != std::wstring::npos) {
      m_uTextStyle |= DT_VCENTER;
    }
    if (value.find(L"bottom") != std::wstring::npos) m_uTextStyle |= DT_BOTTOM;
  } else if (name == L"endellipsis") {
    if (ParseBool(pstrValue)) {
      m_uTextStyle |= DT_END_ELLIPSIS;
    } else {
      m_uTextStyle &= ~static_cast<UINT>(DT_END_ELLIPSIS);
    }
  } else if (name == L"multiline" || name == L"wordbreak") {
    if (ParseBool(pstrValue)) {
      // Clearing the single-line bit also turns off the shortening in GetShownText(), even if the
      // ellipsis style stays set.
      m_uTextStyle &= ~static_cast<UINT>(DT_SINGLELINE);
    } else {
      m_uTextStyle |= DT_SINGLELINE;
    }
  } else if (name == L"font") {
    SetFont(ParseInt(pstrValue));
  } else if (name == L"textcolor") {
    SetTextColor(ParseColor(pstrValue));
  } else if (name == L"disabledtextcolor") {
    SetDisabledTextColor(ParseColor(pstrValue));
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRect(pstrValue));
  } else if (name == L"showhtml") {
    SetShowHtml(ParseBool(pstrValue));
  } else if (name == L"autocalcwidth") {
    m_bAutoCalcWidth = ParseBool(pstrValue);
  } else {
    mine = false;
  }
  // Only names handled above are remembered here; an unknown name goes to the base with its
  // original pointers.
  if (mine) {
    RememberAttribute(pstrName, pstrValue);
    return;
  }
  CControlUI::SetAttribute(pstrName, pstrValue);
}

// A zero colour and a negative font index count as unset and are left out. The separating space is
// added only when something precedes it, a convention the overrides repeat.
std::wstring CLabelUI::DumpDetails() const {
  std::wstring out;
  if (m_dwTextColor) out += L"textcolor=\"" + Hex(m_dwTextColor) + L"\"";
  if (m_iFont >= 0) out += std::wstring(out.empty() ? L"" : L" ") + L"font=\"" + std::to_wstring(m_iFont) + L"\"";
  return out;
}

// ---- CTextUI ----

CTextUI::CTextUI() {
  // Assigning replaces the whole style, including any single-line bit, so this text is not
  // shortened until attributes turn that on.
  m_uTextStyle = DT_LEFT;
  m_bShowHtml = true;
}

LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Text")) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

CDuiString CTextUI::GetLinkContent(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetLinkCount()) return L"";
  return m_parsed.links[static_cast<size_t>(iIndex)];
}

// The handler receives the link's index as WPARAM and can pass it to GetLinkContent(). False means
// that no notification was sent.
bool CTextUI::ClickLink(int iIndex) {
  if (!IsVisible() || !IsEnabled() || iIndex < 0 || iIndex >= GetLinkCount() || !m_pManager) return false;
  m_pManager->SendNotify(this, DUI_MSGTYPE_LINK, static_cast<WPARAM>(iIndex), 0);
  return true;
}

// ---- CButtonUI ----

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Button")) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const { return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

// A refusal by the base stops the click notification. Without a manager the activation still
// counts as successful, which COptionUI::Activate() relies on to change its state.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A press on a disabled button is consumed without capturing, so the matching release does
      // nothing.
      if (IsEnabled()) m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // The pressed state is cleared before Activate(), so a click handler sees the button
        // released. It is also cleared when the release lands outside, which cancels the click.
        m_uButtonState &= ~static_cast<UINT>(UISTATE_PUSHED | UISTATE_CAPTURED);
        if (Contains(m_rcItem, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
      return;
    case UIEVENT_MOUSELEAVE:
      // Only the hot bit goes; capture survives, so dragging out and back in before the release
      // still clicks.
      m_uButtonState &= ~static_cast<UINT>(UISTATE_HOT);
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_SPACE || event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

// Null is stored as an empty name, which DumpDetails() treats as no image. The other image setters
// follow the same pattern.
void CButtonUI::SetNormalImage(LPCTSTR image) {
  m_sNormalImage = image ? image : L"";
  CheckImage(m_sNormalImage);
}
void CButtonUI::SetHotImage(LPCTSTR image) {
  m_sHotImage = image ? image : L"";
  CheckImage(m_sHotImage);
}
void CButtonUI::SetPushedImage(LPCTSTR image) {
  m_sPushedImage = image ? image : L"";
  CheckImage(m_sPushedImage);
}
void CButtonUI::SetDisabledImage(LPCTSTR image) {
  m_sDisabledImage = image ? image : L"";
  CheckImage(m_sDisabledImage);
}
void CButtonUI::SetForeImage(LPCTSTR image) {
  m_sForeImage = image ? image : L"";
  CheckImage(m_sForeImage);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  using Setter = void (CButtonUI::*)(LPCTSTR);
  // Maps attribute names to setters, so a further image attribute needs only an entry here.
  static const std::pair<const wchar_t*, Setter> kImages[] = {
      {L"normalimage", &CButtonUI::SetNormalImage},     {L"hotimage", &CButtonUI::SetHotImage},
      {L"pushedimage", &CButtonUI::SetPushedImage},     {L"disabledimage", &CButtonUI::SetDisabledImage},
      {L"foreimage", &CButtonUI::SetForeImage},
  };
  for (const auto& entry : kImages) {
    if (name == entry.first) {
      RememberAttribute(pstrName, pstrValue);
      (this->*entry.second)(pstrValue);
      return;
    }
  }
  if (name == L"hottextcolor") {
    RememberAttribute(pstrName, pstrValue);
    SetHotTextColor(ParseColor(pstrValue));
    return;
  }
  CLabelUI::SetAttribute(pstrName, pstrValue);
}

std::wstring CButtonUI::DumpDetails() const {
  std::wstring out = CLabelUI::DumpDetails();
  if (!m_sNormalImage.empty()) out += std::wstring(out.empty() ? L"" : L" ") + L"normalimage=\"" + m_sNormalImage + L"\"";
  return out;
}

// ---- CFadeButtonUI ----

LPCTSTR CFadeButtonUI::GetClass() const { return L"FadeButtonUI"; }

LPVOID CFadeButtonUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"FadeButton")) return static_cast<CFadeButtonUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

// ---- COptionUI ----

COptionUI::~COptionUI() = default;

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Option")) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CButtonUI::SetManager(pManager, pParent, bInit);
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) { m_sGroupName = pStrGroupName ? pStrGroupName : L""; }

// A grouped option can be switched on but not off by a click, while an ungrouped one toggles.
bool COptionUI::Activate() {
  // The click goes out first: a handler reads the state from before it.
  if (!CButtonUI::Activate()) return false;
  if (!m_sGroupName.empty()) {
    Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  return true;
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  // Stops repeated notifications when nothing changes, including for group members that are
  // already deselected.
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (m_bSelected) {
    m_uButtonState |= UISTATE_SELECTED;
  } else {
    m_uButtonState &= ~static_cast<UINT>(UISTATE_SELECTED);
  }
  // Peers are deselected before this option reports its own change: moving from A to B notifies
  // for A, then for B. The nested call passes false and so never enters this loop itself. The
  // trigger flag is handed on, keeping a silent selection silent for the whole group.
  if (m_bSelected && !m_sGroupName.empty() && m_pManager) {
    for (CControlUI* other : m_pManager->FindSubControlsByClass(m_pManager->GetRoot(), L"OptionUI")) {
      auto* option = static_cast<COptionUI*>(other->GetInterface(L"Option"));
      if (option && option != this && option->m_sGroupName == m_sGroupName) option->Selected(false, bTriggerEvent);
    }
  }
  if (bTriggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
  Invalidate();
}

void COptionUI::SetSelectedImage(LPCTSTR image) {
  m_sSelectedImage = image ? image : L"";
  CheckImage(m_sSelectedImage);
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  if (name == L"group") {
    RememberAttribute(pstrName, pstrValue);
    SetGroup(pstrValue);
  } else if (name == L"selected") {
    RememberAttribute(pstrName, pstrValue);
    // Set from an attribute, the state changes without a notification. The group attribute must be
    // applied earlier for peers to be deselected, as the group name is read at this moment.
    Selected(ParseBool(pstrValue), false);
  } else if (name == L"selectedimage") {
    RememberAttribute(pstrName, pstrValue);
    SetSelectedImage(pstrValue);
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

std::wstring COptionUI::DumpDetails() const {
  std::wstring out = CButtonUI::DumpDetails();
  if (m_bSelected) out += std::wstring(out.empty() ? L"" : L" ") + L"selected";
  return out;
}

LPCTSTR CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"CheckBox")) return static_cast<CCheckBoxUI*>(this);
  return COptionUI::GetInterface(pstrName);
}

}  // namespace DuiLib
