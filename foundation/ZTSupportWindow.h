// The hidden window "_vmt_support_wnd_" (class and title) through which later starts of the
// program, linkopener and outside callers reach the running instance. It stands where the hub
// will: it takes the hand-over messages, logs them as the hub does and applies a handed-over
// command line to the start parameters.
//
// Lives on the main thread.
#pragma once

#include "windows.h"

class ZTSupportWindow {
 public:
  ZTSupportWindow() = default;
  ~ZTSupportWindow();
  ZTSupportWindow(const ZTSupportWindow&) = delete;
  ZTSupportWindow& operator=(const ZTSupportWindow&) = delete;

  // idleExitMs > 0 closes the window after that long without a hand-over (for demonstrations).
  bool Create(DWORD idleExitMs = 0);
  HWND GetHWND() const { return m_window; }

  // Runs the thread's message loop until the window is destroyed; returns the quit code.
  int Run();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void RestartIdleTimer();

  HWND m_window = nullptr;
  DWORD m_idleExitMs = 0;
};
