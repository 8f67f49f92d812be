// The popup from which the agent picks the text colour of the chat font: a swatch of the current
// colour and a grid of 40 fixed colours. Every pick is reported half a second later (the swatch
// shows it at once); the picker closes when it loses the focus. Main thread only.
#pragma once

#include <deque>

#include "ui/shell/CZTWindowImplBase.h"

class CColorPickerCallback {
 public:
  virtual ~CColorPickerCallback() = default;
  virtual void OnColorPicked(COLORREF color) = 0;
};

class CColorPicker : public CZTWindowImplBase {
 public:
  static constexpr int kRows = 5;
  static constexpr int kColumns = 8;
  // The grid as red, green, blue.
  static const BYTE kColors[kRows][kColumns][3];
  static constexpr UINT kReportDelayMs = 500;

  CColorPicker(bool deleteSelf, int x, int y, COLORREF initial, CColorPickerCallback* callback);

  // The UI library's 0xAARRGGBB (alpha 255) of a Windows COLORREF (0x00BBGGRR), and back.
  static DWORD ToUiColor(COLORREF color);
  static COLORREF ToColorRef(DWORD uiColor);
  DWORD GetCurrentColor() const { return m_current; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CColorPicker"; }
  DuiLib::CDuiString GetSkinFile() override { return L"color.xml"; }
  void OnInitWindow() override;
  void OnNotify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  static constexpr UINT kFirstReportTimer = 100;

  int m_x;
  int m_y;
  DWORD m_current;
  CColorPickerCallback* m_callback;
  // Picks waiting for their report, oldest first; each has a timer of its own.
  std::deque<DWORD> m_pending;
  UINT m_nextTimer = kFirstReportTimer;
};
