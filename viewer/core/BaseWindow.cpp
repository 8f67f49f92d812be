/*
 * Ties a Win32 window to an object and sorts its messages into virtual handlers. createWindow
 * passes the object as the creation parameter, wndProc stores it in the user data at WM_CREATE,
 * and processMessage picks the handler. A handler that returns false leaves the message to
 * DefWindowProcW. The class has to be set and registered before createWindow.
 */
#include "viewer/core/BaseWindow.h"

#include <cstdlib>

#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif
#ifndef WM_MBUTTONDOWN
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#endif
#ifndef MK_MBUTTON
#define MK_MBUTTON 0x0010
#endif

BaseWindow::BaseWindow() {}

BaseWindow::~BaseWindow() {
  destroyWindow();
  // Deleted after destroyWindow, so a window created here no longer uses it.
  if (m_gdiObject != nullptr) DeleteObject(m_gdiObject);
}

void BaseWindow::destroyWindow() {
  if (m_hWnd == nullptr) return;
  HWND window = m_hWnd;
  // The window outlives nothing of the object: forget it before its last messages arrive.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // A second call now returns at once. The messages that DestroyWindow sends go to DefWindowProcW,
  // so handlers do not see WM_DESTROY from this path.
  m_hWnd = nullptr;
  if (m_createdHere) DestroyWindow(window);
  m_createdHere = false;
}

bool BaseWindow::registerClass(const wchar_t* className) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = wndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  if (RegisterClassW(&wc) != 0) return true;
  // A class that already exists keeps the procedure it was registered with.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool BaseWindow::createWindow(const wchar_t* title, DWORD style, HWND parent) {
  if (m_hWnd != nullptr) return false;
  m_windowName.setString(title);
  HWND window = CreateWindowExW(0, m_className.getString(), m_windowName.getString(), style, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr,
                                GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    m_hWnd = nullptr;
    return false;
  }
  m_hWnd = window;
  m_createdHere = true;
  // wndProc has done this at WM_CREATE; a class with another procedure gets the object here.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

LRESULT CALLBACK BaseWindow::wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BaseWindow* object = reinterpret_cast<BaseWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_CREATE, such as WM_NCCREATE, have no object and get the default processing.
  if (message == WM_CREATE && object == nullptr) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    object = static_cast<BaseWindow*>(create->lpCreateParams);
    if (object != nullptr) {
      object->m_hWnd = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    }
  }
  // A handled message is always answered with 0; handlers cannot choose another result.
  if (object != nullptr && object->processMessage(message, wParam, lParam)) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

bool BaseWindow::processMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY:
      return onNotify(static_cast<int>(wParam), lParam);
    case WM_COMMAND:
      return onCommand(wParam, lParam);
    case WM_SYSCOMMAND:
      return onSysCommand(wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: {
      unsigned int keys = LOWORD(wParam);
      unsigned char buttons = 0;
      // The bits show which buttons are down after the event, not which one changed: WM_LBUTTONUP
      // arrives with bit 0 clear.
      if (keys & MK_LBUTTON) buttons |= 1;
      if (keys & MK_MBUTTON) buttons |= 2;
      if (keys & MK_RBUTTON) buttons |= 4;
      unsigned short steps = 0;
      if (message == WM_MOUSEWHEEL) {
        short delta = GET_WHEEL_DELTA_WPARAM(wParam);
        buttons |= delta >= 0 ? 8 : 16;
        // One notch is 120, so a delta of -240 gives bit 16 and 2 steps. A delta under one notch
        // sets the direction bit with 0 steps.
        steps = static_cast<unsigned short>(std::abs(delta / 120));
      }
      // Signed, since a captured mouse can be left of or above the window. Windows gives
      // WM_MOUSEWHEEL in screen coordinates and the others in client ones; they are passed on
      // unconverted.
      POINT position{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return onMouse(buttons, steps, position);
    }
    default:
      return windowProc(message, wParam, lParam);
  }
}

bool BaseWindow::onCommand(WPARAM, LPARAM) { return false; }
bool BaseWindow::onNotify(int, LPARAM) { return false; }
bool BaseWindow::onSysCommand(WPARAM, LPARAM) { return false; }
bool BaseWindow::windowProc(UINT, WPARAM, LPARAM) { return false; }
bool BaseWindow::onMouse(unsigned char, unsigned short, POINT) { return false; }
