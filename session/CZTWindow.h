// The hidden message window of the hub, of each unit and of the browser-host client: it hands
// every message to its owner's CZTWindowCallback. A window whose owner does not handle WM_DESTROY
// ends the thread's message loop when it is destroyed (the hub's does; units handle it); a
// detached window never does.
//
// A window the wrapper still holds when it goes is destroyed with it, its owner hearing nothing
// more: a window never outlives the object that made it.
//
// Threads: created, run and destroyed on its owner's thread; PostMessage from any thread.
#pragma once

#include "windows.h"

class CZTWindowCallback {
 public:
  virtual ~CZTWindowCallback() = default;
  // True: consumed, neither translated nor dispatched.
  virtual bool PreTranslateMessage(MSG* msg) = 0;
  // True: handled; the window procedure returns 0 (TRUE for WM_COPYDATA: the data was taken).
  virtual bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CZTWindow {
 public:
  CZTWindow() = default;
  ~CZTWindow();
  CZTWindow(const CZTWindow&) = delete;
  CZTWindow& operator=(const CZTWindow&) = delete;

  void SetCallback(CZTWindowCallback* callback) { m_callback = callback; }
  bool Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width,
              int height, HWND parent, HMENU menu, HINSTANCE instance);
  static bool RegisterWindowClass(HINSTANCE instance, const wchar_t* className);
  void Show(int cmdShow);
  BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Forgets the window and the callback; the window (if it lives) no longer reaches this object.
  void Detach();
  // Detach, then destroy the window if it still lives: for a window its owner made and ends.
  // On the window's own thread.
  void Destroy();
  HWND GetHWND() const { return m_window; }
  // GetMessage for all windows of the thread until WM_QUIT, whose wParam it returns.
  int RunMessageLoop();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  CZTWindowCallback* m_callback = nullptr;
  HWND m_window = nullptr;
  bool m_destroying = false;
};
