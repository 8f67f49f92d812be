/*
 * Wraps a window handle and turns each operation into a Win32 call or message on it. setWindow
 * must come first, since the other operations use the stored handle. Style changes read the
 * present style bits, alter some and write the whole word back. For subclassing, the object
 * remembers the procedure that was in place before and forwards messages to it on request.
 */
#include "viewer/core/Control.h"

#include <vector>


Control::Control() {}

Control::Control(HWND window) { setWindow(window); }

Control::~Control() {}

void Control::setWindow(HWND window) {
  m_hwnd = window;
  m_previousProc = window != nullptr ? reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) : nullptr;
}

void Control::setEnabled(bool enabled) {
  if (enabled) {
    EnableWindow(m_hwnd, TRUE);
    removeStyle(WS_DISABLED);
  } else {
    // Disabling a disabled window ends here without a repaint; enabling has no such shortcut and
    // always repaints.
    if (hasStyle(WS_DISABLED)) return;
    EnableWindow(m_hwnd, FALSE);
    addStyle(WS_DISABLED);
  }
  invalidate();
}

void Control::setText(const wchar_t* text) { SetWindowTextW(m_hwnd, text != nullptr ? text : L""); }

void Control::setSignedInt(int value) { setText(std::to_wstring(value).c_str()); }

void Control::setUnsignedInt(unsigned int value) { setText(std::to_wstring(value).c_str()); }

bool Control::isEnabled() { return !hasStyle(WS_DISABLED); }

void Control::getText(StringStorage* out) {
  int length = static_cast<int>(SendMessageW(m_hwnd, WM_GETTEXTLENGTH, 0, 0));
  if (length <= 0) {
    out->setString(L"");
    return;
  }
  // The reported length leaves out the terminator, while the size passed to WM_GETTEXT includes
  // it: for "abc" the length is 3 and the buffer holds 4.
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(m_hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  out->setString(text.data());
}

void Control::setFocus() { SetFocus(m_hwnd); }

void Control::setVisible(bool visible) { ShowWindow(m_hwnd, visible ? SW_SHOW : SW_HIDE); }

bool Control::isVisible() const { return IsWindowVisible(m_hwnd) != FALSE; }

bool Control::hasStyle(DWORD style) const {
  // With several bits in style, all of them must be set for a true result.
  return (static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE)) & style) == style;
}

void Control::addStyle(DWORD style) {
  auto now = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  SetWindowLongPtrW(m_hwnd, GWL_STYLE, static_cast<LONG_PTR>(now | style));
}

void Control::removeStyle(DWORD style) {
  auto now = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  SetWindowLongPtrW(m_hwnd, GWL_STYLE, static_cast<LONG_PTR>(now & ~style));
}

void Control::invalidate() { InvalidateRect(m_hwnd, nullptr, TRUE); }

void Control::replaceWindowProc(WNDPROC proc) {
  // The procedure being replaced becomes the previous one. Installing the same procedure twice in
  // a row would make it its own predecessor, and forwarding would then recurse without end.
  m_previousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

LRESULT Control::callPreviousWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(m_previousProc, m_hwnd, message, wParam, lParam);
}
