// A control that owns one native child window and keeps it on the control's rectangle and in
// the control's visibility: the chat frame's chat area, the parent of every hosted chat window.
//
// Main thread only.
#pragma once

#include "UIlib.h"

class CWndUI : public DuiLib::CControlUI {
 public:
  // The native window: a "STATIC" child of parent, visible, at 0,0 of size 0.
  explicit CWndUI(HWND parent);
  ~CWndUI() override;

  HWND GetHwnd() const { return m_hWnd; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetVisible(bool bVisible = true) override;

 private:
  HWND m_hWnd;
};
