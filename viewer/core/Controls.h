// The small controls of the viewer's dialogs over their Win32 classes: edit box, check box (and
// radio button), combo box, up-down, track bar and progress bar.
#pragma once
#include "commctrl.h"
#include "viewer/core/Control.h"

class TextBox : public Control {
 public:
  void setReadOnly(bool readOnly);
  void setTextLengthLimit(unsigned int limit);
};

class CheckBox : public Control {
 public:
  void check(bool checked);
  // Any state other than unchecked (indeterminate too).
  bool isChecked();
};

class ComboBox : public Control {
 public:
  // The text of list entry index; empty for an index outside the list.
  virtual void getItemText(int index, StringStorage* out);
  int addItem(const wchar_t* text, LPARAM data = 0);
  int insertItem(int index, const wchar_t* text, LPARAM data = 0);
  void removeItem(int index);
  void removeAllItems();
  int getItemsCount();
  LPARAM getItemData(int index);
  int getSelectedItemIndex();
  void setSelectedItem(int index);
};

class SpinControl : public Control {
 public:
  void setBuddy(Control* buddy);
  void setRange32(int low, int high);
  void setPos32(int pos);
  int getPos32();
};

class Trackbar : public Control {
 public:
  void setRange(long low, long high);
  void setPos(long pos);
  long getPos();
};

class ProgressBar : public Control {
 public:
  void setRange(int low, int high);
  void setPos(int pos);
  int getPos();
};
