// One-line edit and the rich edit with its text model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dui/UILabel.h"

namespace DuiLib {

// Typing (characters while focused) replaces the selection and sends "textchanged"; Enter
// sends "return".
class CEditUI : public CLabelUI {
 public:
  CEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void SetText(LPCTSTR pstrText) override;
  void SetMaxChar(UINT uMax);
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetPasswordMode(bool bPasswordMode) { m_bPasswordMode = bPasswordMode; }
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetNumberOnly(bool bNumberOnly) { m_bNumberOnly = bNumberOnly; }
  bool IsNumberOnly() const { return m_bNumberOnly; }
  // The grey prompt an empty edit shows ("prompttext", "promptcolor").
  void SetPromptText(LPCTSTR pstrText) { m_sPrompt = pstrText ? pstrText : L""; }
  LPCTSTR GetPromptText() const { return m_sPrompt.c_str(); }
  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll();
  void GetSel(long& nStartChar, long& nEndChar) const;
  // Inserts at the caret in place of the selection, as typing would (no notification).
  void ReplaceSel(LPCTSTR pstrText);
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  void PaintText(HDC hDC) override;

 protected:
  bool TypeCharacter(wchar_t ch);
  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  long m_nSelStart = 0;
  long m_nSelEnd = 0;
  std::wstring m_sPrompt;
  DWORD m_dwPromptColor = 0xFFA0A4AA;
};

// A character format, as the rich edit keeps it per run of characters.
struct RichCharFormat {
  std::wstring face;
  int height = 0;  // points, 0: the control's default
  DWORD color = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::wstring link;  // non-empty: the run is a link to it
  bool operator==(const RichCharFormat& other) const = default;
};

// How an embedded object shows in its line: the place it takes and the picture drawn there.
struct RichObjectView {
  int width = 0;  // the place in the line, pixels
  int height = 0;
  int pixelWidth = 0;  // the picture, stretched onto the place
  int pixelHeight = 0;
  const uint32_t* pixels = nullptr;  // 0xAARRGGBB (alpha not premultiplied), rows top-down; valid while painting
};

// An object embedded in the text (a picture, a file entry): it takes one character position.
class IRichEditObject {
 public:
  virtual ~IRichEditObject() = default;
  virtual std::wstring Describe() const = 0;  // for dumps and plain-text copies
  // The picture the object draws in its line, as the rich edit asks an embedded object to draw
  // itself; false when it has none, and then its description shows in its place.
  virtual bool GetView(RichObjectView* view) const {
    (void)view;
    return false;
  }
};

struct RichParaFormat {
  int align = 0;        // 0 left, 1 centre, 2 right
  int startIndent = 0;  // twips, as the rich edit counts them
  bool operator==(const RichParaFormat& other) const = default;
};

// Values of consecutive positions kept as runs of equal values: a text of millions of characters
// in a few formats costs a few runs, not a format for every character. Reads near the last one
// are found from it, so that a walk over the text costs one step a position.
template <class T>
class RichRuns {
 public:
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  void clear() {
    m_runs.clear();
    m_size = 0;
    Forget();
  }
  const T& operator[](size_t pos) const { return m_runs[Find(pos)].value; }
  void insert(size_t pos, size_t count, const T& value) {
    if (count == 0 || pos > m_size) return;
    const size_t at = SplitAt(pos);
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(at), Run{count, value});
    m_size += count;
    MergeWithNext(at);
    if (at > 0) MergeWithNext(at - 1);
    Forget();
  }
  void erase(size_t start, size_t end) {
    if (end > m_size) end = m_size;
    if (end <= start) return;
    const size_t first = SplitAt(start);
    const size_t last = SplitAt(end);
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(first), m_runs.begin() + static_cast<std::ptrdiff_t>(last));
    m_size -= end - start;
    if (first > 0) MergeWithNext(first - 1);
    Forget();
  }
  // Positions start to end (within the text) take value.
  void assign(size_t start, size_t end, const T& value) {
    if (end > m_size) end = m_size;
    if (end <= start) return;
    erase(start, end);
    insert(start, end - start, value);
  }
  size_t RunCount() const { return m_runs.size(); }

 private:
  struct Run {
    size_t length;
    T value;
  };
  // After a change the last run is the one kept: appends and the reads that follow them stay at
  // the end of a long text instead of walking it from its start.
  void Forget() const {
    m_cacheRun = m_runs.empty() ? 0 : m_runs.size() - 1;
    m_cacheStart = m_runs.empty() ? 0 : m_size - m_runs.back().length;
  }
  // The run that holds pos (< size()); it and its start are kept for the next read.
  size_t Find(size_t pos) const {
    size_t run = m_cacheRun < m_runs.size() ? m_cacheRun : 0;
    size_t start = run == m_cacheRun ? m_cacheStart : 0;
    while (pos < start) start -= m_runs[--run].length;
    while (start + m_runs[run].length <= pos) start += m_runs[run++].length;
    m_cacheRun = run;
    m_cacheStart = start;
    return run;
  }
  // Makes a run begin at pos; its index (the number of runs when pos is the end).
  size_t SplitAt(size_t pos) {
    if (pos >= m_size) return m_runs.size();
    const size_t run = Find(pos);
    const size_t start = m_cacheStart;
    if (start == pos) return run;
    const size_t head = pos - start;
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(run) + 1, Run{m_runs[run].length - head, m_runs[run].value});
    m_runs[run].length = head;
    Forget();
    return run + 1;
  }
  void MergeWithNext(size_t run) {
    if (run + 1 >= m_runs.size() || !(m_runs[run].value == m_runs[run + 1].value)) return;
    m_runs[run].length += m_runs[run + 1].length;
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(run) + 1);
  }

  std::vector<Run> m_runs;
  size_t m_size = 0;
  mutable size_t m_cacheRun = 0;
  mutable size_t m_cacheStart = 0;
};

// A rich edit: the text with a character format per position, a paragraph format per paragraph
// (paragraphs end with '\r'), embedded objects (each one position, U+FFFC in the text), the
// selection, links and automatic web-address detection. Typing, Ctrl+A/C/X/V and Enter work
// while it has the focus. The chat controls build on it.
class CRichEditUI : public CControlUI {
 public:
  static constexpr wchar_t kObjectChar = 0xFFFC;

  CRichEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void SetText(LPCTSTR pstrText) override;
  CDuiString GetText() const override;
  // The text with each object's own description in its place.
  std::wstring GetPlainText() const;
  long GetTextLength() const { return static_cast<long>(m_chars.size()); }
  std::wstring GetTextRange(long nStartChar, long nEndChar) const;

  void SetSel(long nStartChar, long nEndChar);  // -1 as end: the end of the text
  void SetSelAll() { SetSel(0, -1); }
  void SetSelNone() { SetSel(-1, -1); }
  void GetSel(long& nStartChar, long& nEndChar) const;
  std::wstring GetSelText() const;
  // Replaces the selection with text in the current insertion format; the caret follows it.
  void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
  void AppendText(LPCTSTR pstrText, bool bCanUndo = false);
  void InsertObject(std::shared_ptr<IRichEditObject> object);
  int GetObjectCount() const;
  // The object at a position, or null.
  std::shared_ptr<IRichEditObject> GetObjectAt(long nPos) const;
  // The positions of the objects, in order.
  std::vector<long> GetObjectPositions() const;
  void Clear();

  void SetDefaultCharFormat(const RichCharFormat& format) { m_defaultFormat = format; }
  const RichCharFormat& GetDefaultCharFormat() const { return m_defaultFormat; }
  // Formats the selection, and sets the format of what is typed next.
  void SetSelectionCharFormat(const RichCharFormat& format);
  RichCharFormat GetCharFormat(long nPos) const;
  void SetParaFormat(const RichParaFormat& format);  // the paragraphs of the selection
  RichParaFormat GetParaFormat(long nPos) const;

  struct LinkRange {
    long start = 0;
    long end = 0;
    std::wstring target;
  };
  // Formatted links and, with automatic detection, web addresses in the text.
  std::vector<LinkRange> GetLinks() const;
  void SetAutoURLDetect(bool bAutoDetect = true) { m_bAutoURL = bAutoDetect; }

  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool bReadOnly = true) { m_bReadOnly = bReadOnly; }
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetWantReturn(bool bWantReturn = true) { m_bWantReturn = bWantReturn; }
  long GetLimitText() const { return m_nLimitText; }
  void SetLimitText(long iChars) { m_nLimitText = iChars; }

  bool Copy() const;  // the selection as Unicode text to the clipboard
  bool Cut();
  bool Paste();

  // The text host's side, as subclasses extend it. Keys of the focused control (WM_KEYDOWN with
  // the virtual key), WM_COPY, WM_CUT and WM_PASTE arrive here; this one does the rich edit's
  // own Ctrl+A, C, X and V. S_FALSE: the message was not taken.
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult);
  // Notifications of the rich edit (EN_LINK with an ENLINK) enabled by the event mask.
  virtual void OnTxNotify(DWORD iNotify, void* pv);
  DWORD GetEventMask() const { return m_dwEventMask; }
  void SetEventMask(DWORD dwEventMask) { m_dwEventMask = dwEventMask; }
  // A left click on the link at this index of GetLinks(), as the user makes it (no layout of
  // characters exists to hit): EN_LINK with WM_LBUTTONDOWN and WM_LBUTTONUP when ENM_LINK is in
  // the event mask. False when there is no such link.
  bool ClickLink(int index);
  // Grows with every change of the text or its objects.
  unsigned GetChangeCount() const { return m_nChanges; }

  // Scrolling of the content: counted, as nothing is drawn.
  void EndDown() { ++m_nScrollToEnd; }
  int GetScrollToEndCount() const { return m_nScrollToEnd; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  std::wstring DumpDetails() const override;
  void PaintText(HDC hDC) override;

 protected:
  void InsertAt(long pos, const std::wstring& text, const RichCharFormat& format,
                std::shared_ptr<IRichEditObject> object);
  void EraseRange(long start, long end);
  // The objects at from and after it move by that many characters.
  void ShiftObjects(size_t from, long by);
  bool TypeCharacter(wchar_t ch);
  long ClampPos(long pos) const;

  std::wstring m_chars;
  RichRuns<RichCharFormat> m_formats;
  std::map<size_t, std::shared_ptr<IRichEditObject>> m_objects;  // by position
  RichRuns<RichParaFormat> m_paras;  // the format of the paragraph each position is in
  RichCharFormat m_defaultFormat;
  RichCharFormat m_insertFormat;
  bool m_bInsertFormatSet = false;
  long m_nSelStart = 0;
  long m_nSelEnd = 0;
  bool m_bReadOnly = false;
  bool m_bWantReturn = false;
  bool m_bAutoURL = false;
  long m_nLimitText = 0x7FFFFFFF;
  int m_nScrollToEnd = 0;
  DWORD m_dwEventMask = 0;
  unsigned m_nChanges = 0;
};

}  // namespace DuiLib
