/*
 * Two text inputs: a one-line edit on top of the label's text, and a rich edit that keeps its own
 * characters with formats, paragraph formats and embedded objects. Key events go through DoEvent
 * to TypeCharacter or a clipboard command, and these change the text through ReplaceSel on the
 * current selection. In the rich edit InsertAt and EraseRange keep the parallel stores equal in
 * length and move the objects along, so edits should pass through them. The controls send a text
 * change notice for user input, not when a program sets the text.
 */
#include "dui/UIEdit.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "dui/UIManager.h"
#include "richedit.h"

namespace DuiLib {
namespace {

bool Named(LPCTSTR a, LPCTSTR b) { return a && std::wcscmp(a, b) == 0; }

bool CtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// ---- CEditUI ----

CEditUI::CEditUI() { m_uTextStyle = DT_VCENTER | DT_SINGLELINE; }

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"Edit")) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// A disabled edit has no flags, so it is no tab stop.
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

void CEditUI::SetText(LPCTSTR pstrText) {
  // The limit is on what the user types; a program may set a longer text, as on Windows.
  CLabelUI::SetText(pstrText);
  // The caret goes behind the new text and the old selection is dropped, since its positions may
  // no longer exist.
  m_nSelStart = m_nSelEnd = static_cast<long>(m_sText.size());
}

void CEditUI::SetMaxChar(UINT uMax) { m_uMaxChar = uMax; }

// A negative start means the end of the text, and so does a negative end: 0, -1 selects
// everything. The end is raised to the start when it lies before it, so 5, 2 puts the caret at 5.
// The rich edit swaps the two instead.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
  long size = static_cast<long>(m_sText.size());
  if (nStartChar < 0) nStartChar = size;
  if (nEndChar < 0 || nEndChar > size) nEndChar = size;
  m_nSelStart = std::min(nStartChar, size);
  m_nSelEnd = std::max(m_nSelStart, nEndChar);
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

void CEditUI::GetSel(long& nStartChar, long& nEndChar) const {
  nStartChar = m_nSelStart;
  nEndChar = m_nSelEnd;
}

// Replaces the selection and leaves the caret behind the inserted text. Read-only is not tested
// here; the callers do that for user input.
void CEditUI::ReplaceSel(LPCTSTR pstrText) {
  std::wstring insert(pstrText ? pstrText : L"");
  std::wstring text = m_sText;
  long start = std::min<long>(m_nSelStart, static_cast<long>(text.size()));
  long end = std::min<long>(m_nSelEnd, static_cast<long>(text.size()));
  text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // Room is counted after the selection is gone: with a limit of 10, a text of 8 and 3 selected, 5
  // remain and 5 may be inserted. What does not fit is cut off. A text already over the limit
  // leaves room 0.
  size_t room = m_uMaxChar > text.size() ? m_uMaxChar - text.size() : 0;
  if (insert.size() > room) insert.resize(room);
  text.insert(static_cast<size_t>(start), insert);
  // The label's version is called because the one of this class would move the caret to the end of
  // the whole text.
  CLabelUI::SetText(text.c_str());
  m_nSelStart = m_nSelEnd = start + static_cast<long>(insert.size());
}

// Returns true only when the text changed, and DoEvent sends its notice on that. Refused
// characters, or one that finds no room, give false.
bool CEditUI::TypeCharacter(wchar_t ch) {
  if (m_bReadOnly || !IsEnabled()) return false;
  if (ch == L'\b') {
    // Backspace without a selection first selects the character before the caret, so one path
    // removes both cases. At position 0 nothing is selected and nothing happens.
    if (m_nSelStart == m_nSelEnd && m_nSelStart > 0) --m_nSelStart;
    if (m_nSelStart == m_nSelEnd) return false;
    ReplaceSel(L"");
    return true;
  }
  if (ch < 0x20) return false;
  if (m_bNumberOnly && !(ch >= L'0' && ch <= L'9')) return false;
  std::wstring before = m_sText;
  wchar_t one[2] = {ch, 0};
  ReplaceSel(one);
  return m_sText != before;
}

namespace {

// Focus changes and clicks, alike in the one-line and the rich edit: true when the event was one.
bool HandleFocusAndClick(CControlUI& control, bool& focused, CPaintManagerUI* manager, TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      focused = true;
      if (manager) manager->SendNotify(&control, DUI_MSGTYPE_SETFOCUS);
      return true;
    case UIEVENT_KILLFOCUS:
      focused = false;
      if (manager) manager->SendNotify(&control, DUI_MSGTYPE_KILLFOCUS);
      return true;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (control.IsEnabled()) control.SetFocus();
      return true;
    case UIEVENT_BUTTONUP:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CEditUI::DoEvent(TEventUI& event) {
  if (HandleFocusAndClick(*this, m_bFocused, m_pManager, event)) return;
  switch (event.Type) {
    case UIEVENT_CHAR:
      // Enter is a notice here, not a character, as the edit has one line.
      if (event.chKey == L'\r') {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      if (TypeCharacter(event.chKey) && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
      return;
    case UIEVENT_KEYDOWN:
      if (CtrlDown() && (event.chKey == L'A' || event.chKey == L'a')) {
        SetSelAll();
        return;
      }
      if (event.chKey == VK_DELETE && !m_bReadOnly) {
        // Delete without a selection takes the character after the caret; at the end of the text
        // there is none, so no notice goes out.
        if (m_nSelStart == m_nSelEnd && m_nSelEnd < static_cast<long>(m_sText.size())) ++m_nSelEnd;
        if (m_nSelStart != m_nSelEnd) {
          ReplaceSel(L"");
          if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
        }
        return;
      }
      // Other keys end here as well and are not handed to the parent.
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

// The names handled here do not reach the base SetAttribute, so each branch has to remember its
// value itself for GetAttribute. Unknown names go on to the label, which keeps the chain intact.
void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  if (name == L"readonly") {
    RememberAttribute(pstrName, pstrValue);
    SetReadOnly(ParseBool(pstrValue));
  } else if (name == L"password") {
    RememberAttribute(pstrName, pstrValue);
    SetPasswordMode(ParseBool(pstrValue));
  } else if (name == L"numberonly") {
    RememberAttribute(pstrName, pstrValue);
    SetNumberOnly(ParseBool(pstrValue));
  } else if (name == L"maxchar") {
    RememberAttribute(pstrName, pstrValue);
    // Raised to 0 before the cast, because -5 as an unsigned number would be 4294967291 and so no
    // limit at all. A limit of 0 lets the user type nothing.
    SetMaxChar(static_cast<UINT>(std::max(0, ParseInt(pstrValue))));
  } else if (name == L"prompttext") {
    RememberAttribute(pstrName, pstrValue);
    SetPromptText(pstrValue);
  } else if (name == L"promptcolor") {
    RememberAttribute(pstrName, pstrValue);
    m_dwPromptColor = ParseColor(pstrValue);
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

std::wstring CEditUI::DumpDetails() const {
  std::wstring out = CLabelUI::DumpDetails();
  if (m_bPasswordMode) out += std::wstring(out.empty() ? L"" : L" ") + L"password";
  if (m_bReadOnly) out += std::wstring(out.empty() ? L"" : L" ") + L"readonly";
  return out;
}

// ---- CRichEditUI ----

CRichEditUI::CRichEditUI() = default;

LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (Named(pstrName, L"RichEdit")) return static_cast<CRichEditUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const {
  return (IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0) | (m_bWantReturn ? UIFLAG_WANTRETURN : 0);
}

// A position below zero or past the end means the end, which lets callers pass -1 for it.
long CRichEditUI::ClampPos(long pos) const {
  long size = static_cast<long>(m_chars.size());
  if (pos < 0 || pos > size) return size;
  return pos;
}

// Puts text into the characters, formats and paragraph formats at the same position and with the
// same length, so index n describes the same character in each. The object, if given, belongs to
// the first inserted character.
void CRichEditUI::InsertAt(long pos, const std::wstring& text, const RichCharFormat& format,
                           std::shared_ptr<IRichEditObject> object) {
  pos = ClampPos(pos);
  // New text takes the paragraph format of the character before it, or of the first character when
  // inserted at the start.
  RichParaFormat para = pos > 0 ? m_paras[static_cast<size_t>(pos - 1)] : (m_paras.empty() ? RichParaFormat() : m_paras[0]);
  // Behind a paragraph mark the insertion opens the next paragraph, so the format comes from the
  // character that follows. At the very end there is none, and the format of the previous
  // paragraph carries on.
  if (pos > 0 && m_chars[static_cast<size_t>(pos - 1)] == L'\r' && pos < static_cast<long>(m_paras.size())) {
    para = m_paras[static_cast<size_t>(pos)];
  }
  if (!text.empty()) ++m_nChanges;
  m_chars.insert(static_cast<size_t>(pos), text);
  m_formats.insert(static_cast<size_t>(pos), text.size(), format);
  m_paras.insert(static_cast<size_t>(pos), text.size(), para);
  // The objects after the insertion move along with their characters; an append moves none.
  if (!text.empty()) ShiftObjects(static_cast<size_t>(pos), static_cast<long>(text.size()));
  // Comes after the shift: an object already at this position has moved away by then, so its slot
  // is free for the new one.
  if (object && !text.empty()) m_objects[static_cast<size_t>(pos)] = std::move(object);
}

// Removes start up to but not including end from each store. Erasing 2 to 5 drops objects at 2, 3
// and 4, and one at 7 moves to 4. An empty or reversed range does nothing and does not count as a
// change.
void CRichEditUI::EraseRange(long start, long end) {
  start = ClampPos(start);
  end = ClampPos(end);
  if (end <= start) return;
  ++m_nChanges;
  m_chars.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  m_formats.erase(static_cast<size_t>(start), static_cast<size_t>(end));
  m_paras.erase(static_cast<size_t>(start), static_cast<size_t>(end));
  m_objects.erase(m_objects.lower_bound(static_cast<size_t>(start)), m_objects.lower_bound(static_cast<size_t>(end)));
  ShiftObjects(static_cast<size_t>(end), -(end - start));
}

void CRichEditUI::ShiftObjects(size_t from, long by) {
  std::vector<decltype(m_objects)::node_type> moving;
  // All affected entries are taken out before the first goes back. Moved one by one, an object at
  // 3 shifted by 1 could meet one still at 4, and the map would refuse the second entry with that
  // key.
  for (auto it = m_objects.lower_bound(from); it != m_objects.end();) moving.push_back(m_objects.extract(it++));
  for (auto& node : moving) {
    node.key() = static_cast<size_t>(static_cast<long>(node.key()) + by);
    m_objects.insert(std::move(node));
  }
}

// Goes through ReplaceSel, so line ends are converted and the length limit applies, which differs
// from the one-line edit. The format flag is set only for this call, so the text gets the default
// format.
void CRichEditUI::SetText(LPCTSTR pstrText) {
  Clear();
  m_insertFormat = m_defaultFormat;
  m_bInsertFormatSet = true;
  ReplaceSel(pstrText);
  m_bInsertFormatSet = false;
}

CDuiString CRichEditUI::GetText() const { return m_chars; }

// Gives the text with each object's description in place of its character: with an object at 2 in
// a text of 5, characters 0 and 1 come first, then the description, then 3 and 4.
std::wstring CRichEditUI::GetPlainText() const {
  std::wstring out;
  size_t from = 0;
  for (const auto& [at, object] : m_objects) {
    if (!object || at >= m_chars.size()) continue;
    out.append(m_chars, from, at - from);
    out += object->Describe();
    from = at + 1;
  }
  if (from < m_chars.size()) out.append(m_chars, from, std::wstring::npos);
  return out;
}

std::wstring CRichEditUI::GetTextRange(long nStartChar, long nEndChar) const {
  nStartChar = ClampPos(nStartChar);
  nEndChar = ClampPos(nEndChar);
  if (nEndChar <= nStartChar) return L"";
  return m_chars.substr(static_cast<size_t>(nStartChar), static_cast<size_t>(nEndChar - nStartChar));
}

void CRichEditUI::SetSel(long nStartChar, long nEndChar) {
  long size = static_cast<long>(m_chars.size());
  // This case returns before the insert format is reset, so AppendText still writes in a format
  // chosen just before. Other selections drop that format at the end of this method.
  if (nStartChar == -1 && nEndChar == -1) {  // no selection: the caret at the end
    m_nSelStart = m_nSelEnd = size;
    return;
  }
  if (nStartChar < 0 || nStartChar > size) nStartChar = size;
  if (nEndChar < 0 || nEndChar > size) nEndChar = size;
  m_nSelStart = std::min(nStartChar, nEndChar);
  m_nSelEnd = std::max(nStartChar, nEndChar);
  m_bInsertFormatSet = false;
}

void CRichEditUI::GetSel(long& nStartChar, long& nEndChar) const {
  nStartChar = m_nSelStart;
  nEndChar = m_nSelEnd;
}

std::wstring CRichEditUI::GetSelText() const { return GetTextRange(m_nSelStart, m_nSelEnd); }

void CRichEditUI::ReplaceSel(LPCTSTR lpszNewText, bool) {
  std::wstring text(lpszNewText ? lpszNewText : L"");
  // Line ends become paragraph marks, as the rich edit keeps them.
  std::wstring normal;
  for (size_t i = 0; i < text.size(); ++i) {
    // Of a "\r\n" pair the first is skipped and the second becomes the mark, so "a\r\nb" is stored
    // as 3 characters. This is done before the limit is applied, so a pair counts as one.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    normal += text[i] == L'\n' ? L'\r' : text[i];
  }
  // A format set explicitly wins; otherwise the text continues the format of the character before
  // the selection, and at the start it gets the default.
  RichCharFormat format = m_bInsertFormatSet ? m_insertFormat
                          : m_nSelStart > 0 ? m_formats[static_cast<size_t>(m_nSelStart - 1)]
                                            : m_defaultFormat;
  EraseRange(m_nSelStart, m_nSelEnd);
  long room = m_nLimitText - static_cast<long>(m_chars.size());
  // The text can already be longer than the limit, for instance when the limit is lowered later;
  // nothing is cut then, but nothing more goes in.
  if (room < 0) room = 0;
  if (static_cast<long>(normal.size()) > room) normal.resize(static_cast<size_t>(room));
  InsertAt(m_nSelStart, normal, format, nullptr);
  m_nSelStart = m_nSelEnd = m_nSelStart + static_cast<long>(normal.size());
}

void CRichEditUI::AppendText(LPCTSTR pstrText, bool bCanUndo) {
  SetSel(-1, -1);
  ReplaceSel(pstrText, bCanUndo);
}

void CRichEditUI::InsertObject(std::shared_ptr<IRichEditObject> object) {
  if (!object || static_cast<long>(m_chars.size()) >= m_nLimitText) return;
  RichCharFormat format = m_bInsertFormatSet ? m_insertFormat : m_defaultFormat;
  EraseRange(m_nSelStart, m_nSelEnd);
  // An object occupies exactly one character, so positions, formats and selection need no special
  // case for it. Without an insert format it gets the default, not that of its neighbour.
  InsertAt(m_nSelStart, std::wstring(1, kObjectChar), format, std::move(object));
  m_nSelStart = m_nSelEnd = m_nSelStart + 1;
}

int CRichEditUI::GetObjectCount() const {
  // Entries without an object are not counted, and GetObjectPositions passes over them too.
  return static_cast<int>(std::count_if(m_objects.begin(), m_objects.end(), [](const auto& o) { return o.second != nullptr; }));
}

std::shared_ptr<IRichEditObject> CRichEditUI::GetObjectAt(long nPos) const {
  if (nPos < 0) return nullptr;
  auto found = m_objects.find(static_cast<size_t>(nPos));
  return found == m_objects.end() ? nullptr : found->second;
}

std::vector<long> CRichEditUI::GetObjectPositions() const {
  std::vector<long> positions;
  for (const auto& [at, object] : m_objects) {
    if (object) positions.push_back(static_cast<long>(at));
  }
  return positions;
}

void CRichEditUI::Clear() {
  // The change counter moves only if there was text, so clearing an empty control is no change.
  if (!m_chars.empty()) ++m_nChanges;
  m_chars.clear();
  m_formats.clear();
  m_objects.clear();
  m_paras.clear();
  m_nSelStart = m_nSelEnd = 0;
  m_bInsertFormatSet = false;
}

// Formats the selected characters and also what is inserted next. With just a caret only the
// second applies, until SetSel moves the selection.
void CRichEditUI::SetSelectionCharFormat(const RichCharFormat& format) {
  if (m_nSelStart < m_nSelEnd) m_formats.assign(static_cast<size_t>(m_nSelStart), static_cast<size_t>(m_nSelEnd), format);
  m_insertFormat = format;
  m_bInsertFormatSet = true;
}

RichCharFormat CRichEditUI::GetCharFormat(long nPos) const {
  if (nPos < 0 || nPos >= static_cast<long>(m_formats.size())) return m_defaultFormat;
  return m_formats[static_cast<size_t>(nPos)];
}

// Widens the selection to whole paragraphs. In "ab\rcd\ref" with the caret at 4, the start goes
// back to 3 and the end forward to 5, then to 6 to include the mark. An empty last paragraph has
// no character to carry a format, so nothing is stored.
void CRichEditUI::SetParaFormat(const RichParaFormat& format) {
  long size = static_cast<long>(m_chars.size());
  long start = m_nSelStart, end = m_nSelEnd;
  while (start > 0 && m_chars[static_cast<size_t>(start - 1)] != L'\r') --start;
  while (end < size && m_chars[static_cast<size_t>(end)] != L'\r') ++end;
  if (end < size) ++end;  // the paragraph mark belongs to its paragraph
  if (start < end) m_paras.assign(static_cast<size_t>(start), static_cast<size_t>(end), format);
}

RichParaFormat CRichEditUI::GetParaFormat(long nPos) const {
  if (nPos < 0 || nPos >= static_cast<long>(m_paras.size())) return RichParaFormat();
  return m_paras[static_cast<size_t>(nPos)];
}

// Finds links in two passes: ranges whose format carries a link, then, if switched on, addresses
// recognised in the text. Each end is exclusive.
std::vector<CRichEditUI::LinkRange> CRichEditUI::GetLinks() const {
  std::vector<LinkRange> links;
  size_t i = 0;
  while (i < m_formats.size()) {
    if (m_formats[i].link.empty()) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < m_formats.size() && m_formats[j].link == m_formats[i].link) ++j;
    links.push_back(LinkRange{static_cast<long>(i), static_cast<long>(j), m_formats[i].link});
    i = j;
  }
  if (!m_bAutoURL) return links;
  static const wchar_t* const kStarts[] = {L"http://", L"https://", L"www."};
  size_t at = 0;
  while (at < m_chars.size()) {
    size_t best = std::wstring::npos;
    for (const wchar_t* start : kStarts) best = std::min(best, m_chars.find(start, at));
    if (best == std::wstring::npos) break;
    size_t end = best;
    while (end < m_chars.size() && !std::iswspace(static_cast<wint_t>(m_chars[end])) && m_chars[end] != kObjectChar &&
           m_chars[end] < 0x3000) {
      ++end;
    }
    // An address that begins inside a link already found is not listed a second time.
    bool formatted = std::any_of(links.begin(), links.end(), [&](const LinkRange& l) {
      return static_cast<size_t>(l.start) <= best && best < static_cast<size_t>(l.end);
    });
    if (!formatted) links.push_back(LinkRange{static_cast<long>(best), static_cast<long>(end), m_chars.substr(best, end - best)});
    at = end + 1;
  }
  // Recognised addresses were added behind the formatted ones, so sorting restores the order of
  // the text. The index given to ClickLink counts in this order.
  std::sort(links.begin(), links.end(), [](const LinkRange& a, const LinkRange& b) { return a.start < b.start; });
  return links;
}

// Paragraph marks leave as "\r\n" and objects are omitted, as plain text cannot carry them.
// Returns false without touching the clipboard when nothing is selected.
bool CRichEditUI::Copy() const {
  std::wstring text = GetSelText();
  if (text.empty()) return false;
  std::wstring out;
  for (wchar_t c : text) {
    if (c == kObjectChar) continue;
    if (c == L'\r') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
  if (!OpenClipboard(m_pManager ? m_pManager->GetPaintWindow() : nullptr)) return false;
  EmptyClipboard();
  // One more character for the closing zero, which CF_UNICODETEXT requires.
  const size_t bytes = (out.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool ok = false;
  if (memory) {
    if (void* p = GlobalLock(memory)) {
      std::memcpy(p, out.c_str(), bytes);
      GlobalUnlock(memory);
      ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // After a successful SetClipboardData the memory belongs to the system and must not be freed
    // here; only a failed call leaves it with us.
    if (!ok) GlobalFree(memory);
  }
  CloseClipboard();
  return ok;
}

bool CRichEditUI::Cut() {
  // The text is removed only after it has reached the clipboard, so a failed copy loses nothing.
  if (m_bReadOnly || !Copy()) return false;
  ReplaceSel(L"");
  return true;
}

bool CRichEditUI::Paste() {
  if (m_bReadOnly || !OpenClipboard(m_pManager ? m_pManager->GetPaintWindow() : nullptr)) return false;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The search for the closing zero is bounded by the size of the block, so data without one
      // is not read past its end. The handle stays with the clipboard and is not freed.
      const size_t most = GlobalSize(data) / sizeof(wchar_t);
      size_t length = 0;
      while (length < most && p[length] != L'\0') ++length;
      text.assign(p, length);
      GlobalUnlock(data);
    }
  }
  // Closed before the text goes in, since p is no longer needed and other programs wait for the
  // clipboard.
  CloseClipboard();
  if (text.empty()) return false;
  ReplaceSel(text.c_str());
  return true;
}

bool CRichEditUI::TypeCharacter(wchar_t ch) {
  if (m_bReadOnly || !IsEnabled()) return false;
  if (ch == L'\b') {
    if (m_nSelStart == m_nSelEnd && m_nSelStart > 0) --m_nSelStart;
    if (m_nSelStart == m_nSelEnd) return false;
    ReplaceSel(L"");
    return true;
  }
  // Unlike the one-line edit this takes Enter and Tab; other control characters, such as those
  // typed with Ctrl, are dropped.
  if (ch < 0x20 && ch != L'\r' && ch != L'\t') return false;
  long before = GetTextLength();
  wchar_t one[2] = {ch, 0};
  ReplaceSel(one);
  return GetTextLength() != before || ch == L'\r';
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (HandleFocusAndClick(*this, m_bFocused, m_pManager, event)) return;
  switch (event.Type) {
    case UIEVENT_CHAR:
      if (event.chKey == L'\r' && !m_bWantReturn) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      if (TypeCharacter(event.chKey) && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
      return;
    case UIEVENT_KEYDOWN: {
      // Comparing the counter shows whether the key edited the text: Ctrl+C leaves it alone, while
      // pasting over a selection of equal length still counts, which the length would not show.
      const unsigned before = m_nChanges;
      LRESULT result = 0;
      TxSendMessage(WM_KEYDOWN, static_cast<WPARAM>(event.chKey), 0, &result);
      if (m_nChanges != before && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
      return;
    }
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

// S_OK says the command was recognised, not that the clipboard took part; S_FALSE leaves the
// message to others. No change notice is sent here, so a caller that sends WM_PASTE directly gets
// none.
HRESULT CRichEditUI::TxSendMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* plresult) {
  if (plresult) *plresult = 0;
  switch (msg) {
    case WM_COPY: Copy(); return S_OK;
    case WM_CUT: Cut(); return S_OK;
    case WM_PASTE: Paste(); return S_OK;
    case WM_KEYDOWN:
      if (!CtrlDown()) return S_FALSE;
      // Upper and lower case letters are treated alike.
      switch (std::towupper(static_cast<wint_t>(wParam))) {
        case L'A': SetSelAll(); return S_OK;
        case L'C': Copy(); return S_OK;
        case L'X': Cut(); return S_OK;
        case L'V': Paste(); return S_OK;
        default: return S_FALSE;
      }
    default:
      return S_FALSE;
  }
}

void CRichEditUI::OnTxNotify(DWORD, void*) {}

// Plays a click on the link with this index in GetLinks. True means the link exists, even if
// nobody asked for link events and no notice was sent.
bool CRichEditUI::ClickLink(int index) {
  const std::vector<LinkRange> links = GetLinks();
  if (index < 0 || index >= static_cast<int>(links.size())) return false;
  if ((m_dwEventMask & ENM_LINK) == 0) return true;
  // Down comes before up, as in a real click. The structure lives on the stack for one round, so a
  // receiver has to copy what it wants to keep.
  for (UINT message : {static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_LBUTTONUP)}) {
    ENLINK link{};
    link.nmhdr.hwndFrom = m_pManager ? m_pManager->GetPaintWindow() : nullptr;
    link.nmhdr.code = EN_LINK;
    link.msg = message;
    link.chrg.cpMin = links[static_cast<size_t>(index)].start;
    link.chrg.cpMax = links[static_cast<size_t>(index)].end;
    OnTxNotify(EN_LINK, &link);
  }
  return true;
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring name(pstrName ? pstrName : L"");
  if (name == L"readonly") {
    RememberAttribute(pstrName, pstrValue);
    SetReadOnly(ParseBool(pstrValue));
  } else if (name == L"wantreturn" || name == L"wantctrlreturn") {
    RememberAttribute(pstrName, pstrValue);
    if (name == L"wantreturn") SetWantReturn(ParseBool(pstrValue));
  } else if (name == L"maxchar") {
    RememberAttribute(pstrName, pstrValue);
    SetLimitText(ParseInt(pstrValue));
  } else if (name == L"autourl") {
    RememberAttribute(pstrName, pstrValue);
    SetAutoURLDetect(ParseBool(pstrValue));
  } else if (name == L"text") {
    RememberAttribute(pstrName, pstrValue);
    // SetText clears the control first, so an attribute applied after it, such as maxchar, does
    // not shorten this text, while one applied before it does.
    SetText(pstrValue);
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

std::wstring CRichEditUI::DumpDetails() const {
  // The length counts stored characters: a paragraph mark is one and an object is one.
  std::wstring out = L"length=\"" + std::to_wstring(m_chars.size()) + L"\"";
  if (int objects = GetObjectCount()) out += L" objects=\"" + std::to_wstring(objects) + L"\"";
  if (m_bReadOnly) out += L" readonly";
  return out;
}

}  // namespace DuiLib
