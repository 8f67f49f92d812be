// Base of the viewer's application object: owns the process's message loop and a message-only
// window, and offers keyboard messages to the registered modeless dialogs first.
#pragma once

#include <atomic>

#include "viewer/core/StringStorage.h"
#include "windows.h"

class WindowsApplication {
 public:
  WindowsApplication(HINSTANCE appInstance, const wchar_t* windowClassName);
  virtual ~WindowsApplication();

  // Registers the window class, creates the window and runs the loop until WM_QUIT (its code) or
  // a failure (1).
  virtual int run();
  // Closes the window, which ends the loop with 0. May be called from any thread.
  virtual void shutdown();
  virtual void postMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  HWND getMainWindow() const { return m_mainWindow.load(); }

  // A dialog stays registered for the life of the process; once destroyed it takes no message.
  static void addModelessDialog(HWND dialogWindow);
  // Offers the message to each registered dialog in order; true when one took it.
  static bool processDialogMessage(MSG* msg);

 protected:
  virtual void createWindow(const wchar_t* className);
  virtual void registerWindowClass(WNDCLASSEXW* windowClass);
  virtual int processMessages();

  HINSTANCE m_appInstance;
  std::atomic<HWND> m_mainWindow{nullptr};
  StringStorage m_windowClassName;

 private:
  static LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
