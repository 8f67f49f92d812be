/*
 * Wraps one plain top-level window whose user data points back to the frame object, which is how
 * the static window procedure reaches it. Build has to succeed first: without a window the other
 * methods do nothing. Destroying the window ends in WM_NCDESTROY, which clears the handle and
 * tells the owner, except when the destructor has cut the link beforehand.
 */
#include "ui/shell/CZTMainFrame.h"

#include "foundation/CZTLog.h"

CZTMainFrame::CZTMainFrame(CZTMainDlgCallback* owner) : m_owner(owner) {}

CZTMainFrame::~CZTMainFrame() {
  if (!m_window || !IsWindow(m_window)) return;
  // Gone before its window: the window no longer reaches it.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  DestroyWindow(m_window);
}

bool CZTMainFrame::Build() {
  if (m_window) return true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW frameClass{};
  frameClass.cbSize = sizeof frameClass;
  frameClass.lpfnWndProc = WindowProc;
  frameClass.hInstance = instance;
  frameClass.lpszClassName = kClassName;
  RegisterClassExW(&frameClass);  // fails harmlessly when it is registered already
  // Created without WS_VISIBLE, so it stays hidden until SetVisible(true).
  m_window = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight, nullptr, nullptr,
                             instance, nullptr);
  if (!m_window) {
    WriteLog(L"the main frame could not be created: error " + std::to_wstring(GetLastError()), L"ui");
    return false;
  }
  // Linked only after creation, so messages sent during CreateWindowExW find no frame and get
  // default handling.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void CZTMainFrame::Center() {
  if (!m_window) return;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Adding the work area's origin allows for a taskbar at the left or top. A work area of 1920 by
  // 1040 at 0,0 gives left 810 and top 220.
  const int left = work.left + (work.right - work.left - kWidth) / 2;
  const int top = work.top + (work.bottom - work.top - kHeight) / 2;
  SetWindowPos(m_window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CZTMainFrame::SetVisible(bool visible) {
  if (m_window) ShowWindow(m_window, visible ? SW_SHOW : SW_HIDE);
}

void CZTMainFrame::CloseWindow(bool exit) {
  if (!m_window) return;
  if (!exit) {
    ShowWindow(m_window, SW_HIDE);
    return;
  }
  // WM_NCDESTROY arrives before this call returns and the owner deletes the frame in it, so no
  // member may be used after this line.
  DestroyWindow(m_window);
}

void CZTMainFrame::BringToFront() {
  if (m_window) SetForegroundWindow(m_window);
}

LRESULT CALLBACK CZTMainFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CZTMainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_CLOSE) {
    // As the main window does: a close by the user only hides it.
    ShowWindow(window, SW_HIDE);
    return 0;
  }
  if (self && message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->m_window = nullptr;
    // The owner deletes the frame here: nothing of it is touched afterwards.
    if (self->m_owner) self->m_owner->OnMainDlgFinalMessage();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
