#include "session/CZTWindow.h"

#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"

CZTWindow::~CZTWindow() { Destroy(); }

bool CZTWindow::RegisterWindowClass(HINSTANCE instance, const wchar_t* className) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  // Icon, cursor and background are left to the system's defaults: the window is never shown.
  windowClass.lpszClassName = className;
  if (RegisterClassExW(&windowClass) != 0) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_CLASS_ALREADY_EXISTS) return true;
  WriteLog(FormatWStr(L"***** RegisterClass Fail:%d", static_cast<int>(error)));
  return false;
}

bool CZTWindow::Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                       int width, int height, HWND parent, HMENU menu, HINSTANCE instance) {
  if (!RegisterWindowClass(instance, className)) return false;
  m_window = CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menu, instance, this);
  if (!m_window) WriteLog(FormatWStr(L"***** CreateWindowEx Fail:%d", static_cast<int>(GetLastError())));
  return m_window != nullptr;
}

void CZTWindow::Show(int cmdShow) {
  ShowWindow(m_window, cmdShow);
  UpdateWindow(m_window);
}

BOOL CZTWindow::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(m_window, message, wParam, lParam);
}

void CZTWindow::Detach() {
  if (m_window && IsWindow(m_window)) SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  m_callback = nullptr;
  m_window = nullptr;
}

void CZTWindow::Destroy() {
  const HWND window = m_window;
  // The owner is going: its callback hears nothing more, and the window's end is not taken for
  // the end of the thread's loop.
  m_callback = nullptr;
  m_destroying = true;
  if (window && IsWindow(window)) DestroyWindow(window);
  Detach();
}

int CZTWindow::RunMessageLoop() {
  MSG msg{};
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    if (m_callback && m_callback->PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == 0 ? static_cast<int>(msg.wParam) : -1;
}

LRESULT CALLBACK CZTWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CZTWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<CZTWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CZTWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (message == WM_DESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (self && self->m_destroying) return 0;
  }
  // The callback may delete the wrapper's owner (a unit at its final message): nothing of self
  // is touched after the call.
  CZTWindowCallback* callback = self ? self->m_callback : nullptr;
  if (callback && callback->HandleMessage(window, message, wParam, lParam)) {
    // A sender of copy-data learns from a non-zero answer that its data was taken; every other
    // handled message answers 0.
    return message == WM_COPYDATA ? TRUE : 0;
  }
  // Only a window still attached to its owner ends the loop: a detached one (a unit's, destroyed
  // after its unit let go of it) belongs to no one whose end it could be.
  if (message == WM_DESTROY) {
    if (self) PostQuitMessage(0);
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
