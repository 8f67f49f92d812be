/*
 * Ties a native child window to a DuiLib control: each override first lets the base class update
 * its state, then copies the resulting rectangle or visibility to the window.
 */
#include "ui/chat/CWndUI.h"

CWndUI::CWndUI(HWND parent)
    : m_hWnd(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr)) {}

CWndUI::~CWndUI() {
  // Destroying a parent window destroys its children, so the handle may already be dead.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_hWnd) {
    SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
  }
}

void CWndUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  // Shown only while both the control itself and its parents are.
  if (m_hWnd) ShowWindow(m_hWnd, IsVisible() ? SW_SHOW : SW_HIDE);
}

void CWndUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  if (m_hWnd) ShowWindow(m_hWnd, IsVisible() ? SW_SHOW : SW_HIDE);
}
