/*
 * Runs a message loop around a message-only window, offering each message to the registered
 * modeless dialogs before normal dispatch. shutdown posts WM_CLOSE, wndProc answers by destroying
 * the window, and the resulting WM_DESTROY posts the quit message that ends the loop with 0. The
 * dialog list is shared by the whole process and guarded by one mutex.
 */
#include "viewer/core/WindowsApplication.h"

#include <vector>

#include "viewer/core/AutoLock.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/SystemException.h"

namespace {

LocalMutex& dialogsLock() {
  static LocalMutex* lock = new LocalMutex;  // process-wide, never destroyed
  return *lock;
}

std::vector<HWND>& modelessDialogs() {
  // Never destroyed, like its lock, so no static destructor can remove the list while it is still
  // in use at exit.
  static std::vector<HWND>* dialogs = new std::vector<HWND>;
  return *dialogs;
}

}  // namespace

WindowsApplication::WindowsApplication(HINSTANCE appInstance, const wchar_t* windowClassName)
    : m_appInstance(appInstance), m_windowClassName(windowClassName) {}

WindowsApplication::~WindowsApplication() = default;

int WindowsApplication::run() {
  try {
    WNDCLASSEXW windowClass = {};
    // Must come first: it fills in the class name that createWindow is given.
    registerWindowClass(&windowClass);
    createWindow(windowClass.lpszClassName);
    return processMessages();
  } catch (...) {
    // Whatever a window procedure let through ends the loop with the failure code.
    return 1;
  }
}

void WindowsApplication::registerWindowClass(WNDCLASSEXW* windowClass) {
  windowClass->cbSize = sizeof(WNDCLASSEXW);
  windowClass->hInstance = m_appInstance;
  windowClass->lpszClassName = m_windowClassName.getString();
  windowClass->lpfnWndProc = &WindowsApplication::wndProc;
  // A second application object of the process finds its class already there.
  if (!RegisterClassExW(windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw SystemException(L"Cannot register the application window class");
  }
}

void WindowsApplication::createWindow(const wchar_t* className) {
  HWND window = CreateWindowExW(0, className, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, m_appInstance, nullptr);
  if (!window) throw SystemException(L"Cannot create the application window");
  m_mainWindow = window;
}

int WindowsApplication::processMessages() {
  MSG msg;
  for (;;) {
    // The null window filter fetches messages for every window of this thread, dialogs included,
    // not just the main one.
    BOOL result = GetMessageW(&msg, nullptr, 0, 0);
    if (result == 0) return static_cast<int>(msg.wParam);
    // GetMessageW has a third answer, -1 for an error; treating it as true would dispatch a
    // message that was never filled in.
    if (result == -1) return 1;
    // A dialog that takes a message has already had it translated and dispatched, so handling it
    // again would deliver it twice.
    if (processDialogMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WindowsApplication::shutdown() {
  HWND window = m_mainWindow.load();
  // Posted because a window can only be destroyed by the thread that created it. Before the window
  // exists this does nothing.
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
}

void WindowsApplication::postMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageW(m_mainWindow.load(), message, wParam, lParam);
}

LRESULT CALLBACK WindowsApplication::wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void WindowsApplication::addModelessDialog(HWND dialogWindow) {
  AutoLock guard(&dialogsLock());
  modelessDialogs().push_back(dialogWindow);
}

bool WindowsApplication::processDialogMessage(MSG* msg) {
  AutoLock guard(&dialogsLock());
  for (HWND dialog : modelessDialogs()) {
    if (IsDialogMessageW(dialog, msg)) return true;
  }
  return false;
}
