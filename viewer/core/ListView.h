// A report-view list control: columns, and items with their text, image and attached data.
#pragma once
#include <vector>

#include "commctrl.h"
#include "viewer/core/Control.h"

struct ListViewItem {
  int index = -1;
  LPARAM data = 0;
};

class ListView : public Control {
 public:
  void addColumn(int index, const wchar_t* caption, int width, int alignment = LVCFMT_LEFT);
  // The index the item got.
  int addItem(int index, const wchar_t* text, LPARAM data = 0, int imageIndex = -1);
  void setSubItemText(int index, int subIndex, const wchar_t* text);
  void getSubItemText(int index, int subIndex, StringStorage* out);
  void removeItem(int index);
  void clear();
  int getCount();
  // The item's attached data.
  ListViewItem getItem(int index);
  // The first selected item, or (-1, 0).
  ListViewItem getSelectedItem();
  int getSelectedItemsCount();
  // Fills the indexes of the selected items in list order; the caller sizes the array from
  // getSelectedItemsCount.
  void getSelectedItemsIndexes(int* indexes);
  std::vector<int> getSelectedItemsIndexes();
  void selectItem(int index);
  void setFullRowSelectStyle(bool fullRowSelect);
  void setExStyle(DWORD style);
  DWORD getExStyle();
  HIMAGELIST setImageList(HIMAGELIST images, int kind = LVSIL_SMALL);
  void sort(PFNLVCOMPARE compare, LPARAM sortParam);
};
