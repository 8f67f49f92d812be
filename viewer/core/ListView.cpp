/*
 * Drives a Win32 list-view control by sending it messages; rows, texts and selection live in the
 * control and nothing is cached here. Items are addressed by their current index, which inserting,
 * removing and sorting can change, so the attached data is the steadier way to recognise a row.
 * For the selection, the count sizes the array that the index search then fills.
 */
#include "viewer/core/ListView.h"

void ListView::addColumn(int index, const wchar_t* caption, int width, int alignment) {
  LVCOLUMNW column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = alignment;
  column.cx = width;
  column.pszText = const_cast<LPWSTR>(caption != nullptr ? caption : L"");
  column.iSubItem = index;
  SendMessageW(m_hwnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

int ListView::addItem(int index, const wchar_t* text, LPARAM data, int imageIndex) {
  LVITEMW item = {};
  // Without LVIF_IMAGE the control ignores iImage, so the default of -1 is never taken for an
  // image.
  item.mask = LVIF_TEXT | LVIF_PARAM | (imageIndex >= 0 ? LVIF_IMAGE : 0);
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text != nullptr ? text : L"");
  item.lParam = data;
  item.iImage = imageIndex;
  // A control with a sorting style may place the item elsewhere than asked, so later calls need
  // this result; it is -1 on failure.
  return static_cast<int>(SendMessageW(m_hwnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListView::setSubItemText(int index, int subIndex, const wchar_t* text) {
  LVITEMW item = {};
  item.iSubItem = subIndex;
  item.pszText = const_cast<LPWSTR>(text != nullptr ? text : L"");
  SendMessageW(m_hwnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void ListView::getSubItemText(int index, int subIndex, StringStorage* out) {
  // Text beyond 1023 characters is cut, and the zeroed buffer yields an empty string if nothing is
  // written.
  wchar_t text[1024] = {};
  LVITEMW item = {};
  item.iSubItem = subIndex;
  item.pszText = text;
  item.cchTextMax = 1024;
  SendMessageW(m_hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  out->setString(text);
}

// Later items move down by one, so removing several by index has to go from the highest to the
// lowest.
void ListView::removeItem(int index) { SendMessageW(m_hwnd, LVM_DELETEITEM, static_cast<WPARAM>(index), 0); }

void ListView::clear() { SendMessageW(m_hwnd, LVM_DELETEALLITEMS, 0, 0); }

int ListView::getCount() { return static_cast<int>(SendMessageW(m_hwnd, LVM_GETITEMCOUNT, 0, 0)); }

ListViewItem ListView::getItem(int index) {
  wchar_t text[256] = {};  // read with the item, as the control fills it; only the data is kept
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(m_hwnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return ListViewItem{index, item.lParam};
}

ListViewItem ListView::getSelectedItem() {
  // Starting from -1 makes the search include item 0.
  auto index = static_cast<int>(SendMessageW(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (index < 0) return ListViewItem{-1, 0};
  return getItem(index);
}

int ListView::getSelectedItemsCount() { return static_cast<int>(SendMessageW(m_hwnd, LVM_GETSELECTEDCOUNT, 0, 0)); }

void ListView::getSelectedItemsIndexes(int* indexes) {
  int n = 0;
  // Each search starts after the previous hit, and -1 from the control ends the loop. With items 2
  // and 5 selected, i runs -1, 2, 5, -1.
  for (int i = -1; (i = static_cast<int>(SendMessageW(m_hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                       LVNI_SELECTED))) >= 0;) {
    indexes[n++] = i;
  }
}

std::vector<int> ListView::getSelectedItemsIndexes() {
  std::vector<int> indexes(static_cast<size_t>(getSelectedItemsCount()));
  if (!indexes.empty()) getSelectedItemsIndexes(indexes.data());
  return indexes;
}

void ListView::selectItem(int index) {
  LVITEMW item = {};
  // Only the bits in stateMask change; other items of a multiple-selection list stay selected.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(m_hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void ListView::setFullRowSelectStyle(bool fullRowSelect) {
  // The mask in wParam limits the change to this one style bit.
  SendMessageW(m_hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, fullRowSelect ? LVS_EX_FULLROWSELECT : 0);
}

// A zero mask replaces the whole set of extended styles, so full-row selection is lost unless
// style includes it.
void ListView::setExStyle(DWORD style) { SendMessageW(m_hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style); }

DWORD ListView::getExStyle() { return static_cast<DWORD>(SendMessageW(m_hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); }

HIMAGELIST ListView::setImageList(HIMAGELIST images, int kind) {
  return reinterpret_cast<HIMAGELIST>(
      SendMessageW(m_hwnd, LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(images)));
}

// The control calls compare with the attached data of two items, not their indexes, followed by
// sortParam.
void ListView::sort(PFNLVCOMPARE compare, LPARAM sortParam) {
  SendMessageW(m_hwnd, LVM_SORTITEMS, static_cast<WPARAM>(sortParam), reinterpret_cast<LPARAM>(compare));
}
