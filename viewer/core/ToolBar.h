// The viewer's button bar over a Win32 tool bar: square buttons cut from one bitmap strip, each
// sending command first id + its index, with separators or gaps before chosen buttons.
#pragma once
#include <map>

#include "commctrl.h"
#include "windows.h"

class ToolBar {
 public:
  // Extra styles of the style map: a separator, or a blank disabled gap, before the button.
  static constexpr int kSeparatorBefore = 0;
  static constexpr int kGapBefore = 1;
  static constexpr UINT kBitmapId = 101;

  ToolBar();
  virtual ~ToolBar();
  ToolBar(const ToolBar&) = delete;
  ToolBar& operator=(const ToolBar&) = delete;

  // Reads the strip (bitmap resource 101) for its size: buttons are as wide as it is high. False
  // when the resource is missing or malformed; the bar then has no buttons.
  bool loadButtonsBitmap(HINSTANCE instance = nullptr);
  void setButtonsRange(UINT firstCommandId) { m_firstId = firstCommandId; }
  void setViewAutoButtons(int index, int style) { m_autoButtons[index] = style; }
  bool create(HWND parent);

  void autoSize();
  void show();
  void hide();
  bool isVisible() const;
  int getHeight() const;
  HWND getHWnd() const { return m_hwnd; }
  int getButtonsCount() const { return m_count; }

  // By command id: the button's state (0 when there is no such button).
  LRESULT getState(UINT commandId) const;
  void checkButton(UINT commandId, bool checked);
  void enableButton(UINT commandId, bool enabled);
  bool isChecked(UINT commandId) const;

 private:
  HWND m_hwnd = nullptr;
  UINT m_firstId = 0;
  int m_count = 0;
  UINT m_bitmapId = 0;
  int m_stripWidth = 0;
  int m_stripHeight = 0;
  std::map<int, int> m_autoButtons;
};
