/*
 * Translates typed calls into the messages of the standard and common controls, using the window
 * handle held by Control. No state is kept here: positions, items and check marks live in the
 * window and are asked for each time. A control must therefore be attached to a window of the
 * matching class before use. Failures come back as the control's own negative results, except for
 * item text, which becomes empty.
 */
#include "viewer/core/Controls.h"

#include <vector>

void TextBox::setReadOnly(bool readOnly) { SendMessageW(m_hwnd, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0); }

// The limit applies to what the user enters; text set by the program may be longer.
void TextBox::setTextLengthLimit(unsigned int limit) { SendMessageW(m_hwnd, EM_LIMITTEXT, limit, 0); }

void CheckBox::check(bool checked) { SendMessageW(m_hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

bool CheckBox::isChecked() { return SendMessageW(m_hwnd, BM_GETCHECK, 0, 0) != BST_UNCHECKED; }

void ComboBox::getItemText(int index, StringStorage* out) {
  LRESULT length = SendMessageW(m_hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR || length < 0) {
    out->setString(L"");
    return;
  }
  // CB_GETLBTEXT takes no buffer size, so the length has to be asked for first, with one more
  // place for the terminator.
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(m_hwnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  out->setString(text.data());
}

int ComboBox::addItem(const wchar_t* text, LPARAM data) {
  auto index = static_cast<int>(SendMessageW(m_hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  // A sorted list may place the item anywhere, so the data goes to the index the control returned.
  // Negative results (CB_ERR, CB_ERRSPACE) mean that nothing was added.
  if (index >= 0) SendMessageW(m_hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
  return index;
}

int ComboBox::insertItem(int index, const wchar_t* text, LPARAM data) {
  auto at = static_cast<int>(
      SendMessageW(m_hwnd, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  // An index of -1 appends at the end, so the returned position is used here and not the requested
  // one.
  if (at >= 0) SendMessageW(m_hwnd, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return at;
}

void ComboBox::removeItem(int index) { SendMessageW(m_hwnd, CB_DELETESTRING, static_cast<WPARAM>(index), 0); }

void ComboBox::removeAllItems() { SendMessageW(m_hwnd, CB_RESETCONTENT, 0, 0); }

int ComboBox::getItemsCount() { return static_cast<int>(SendMessageW(m_hwnd, CB_GETCOUNT, 0, 0)); }

LPARAM ComboBox::getItemData(int index) { return SendMessageW(m_hwnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0); }

// Gives -1 (CB_ERR) when nothing is selected.
int ComboBox::getSelectedItemIndex() { return static_cast<int>(SendMessageW(m_hwnd, CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection. The control sends no CBN_SELCHANGE for a change made this
// way.
void ComboBox::setSelectedItem(int index) { SendMessageW(m_hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void SpinControl::setBuddy(Control* buddy) {
  SendMessageW(m_hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy != nullptr ? buddy->getWindow() : nullptr), 0);
}

void SpinControl::setRange32(int low, int high) {
  SendMessageW(m_hwnd, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void SpinControl::setPos32(int pos) { SendMessageW(m_hwnd, UDM_SETPOS32, 0, static_cast<LPARAM>(pos)); }

int SpinControl::getPos32() { return static_cast<int>(SendMessageW(m_hwnd, UDM_GETPOS32, 0, 0)); }

void Trackbar::setRange(long low, long high) {
  // Only the second message asks for a redraw, so the track bar is not drawn with half of the new
  // range.
  SendMessageW(m_hwnd, TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(low));
  SendMessageW(m_hwnd, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(high));
}

void Trackbar::setPos(long pos) { SendMessageW(m_hwnd, TBM_SETPOS, TRUE, static_cast<LPARAM>(pos)); }

long Trackbar::getPos() { return static_cast<long>(SendMessageW(m_hwnd, TBM_GETPOS, 0, 0)); }

void ProgressBar::setRange(int low, int high) {
  SendMessageW(m_hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void ProgressBar::setPos(int pos) { SendMessageW(m_hwnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0); }

int ProgressBar::getPos() { return static_cast<int>(SendMessageW(m_hwnd, PBM_GETPOS, 0, 0)); }
