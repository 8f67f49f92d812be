// A Win32 control (or any window) as an object with the uniform text and state operations the
// viewer's dialogs use. It does not own the window. Runs on the window's thread.
#pragma once
#include "viewer/core/StringStorage.h"
#include "windows.h"

class Control {
 public:
  Control();
  explicit Control(HWND window);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Attaches to a window and reads its present window procedure (for subclassing).
  void setWindow(HWND window);
  HWND getWindow() const { return m_hwnd; }

  virtual void setEnabled(bool enabled);
  virtual void setText(const wchar_t* text);
  virtual void setSignedInt(int value);
  virtual void setUnsignedInt(unsigned int value);
  virtual bool isEnabled();
  // The whole present text, whatever its length.
  virtual void getText(StringStorage* out);

  void setFocus();
  void setVisible(bool visible);
  bool isVisible() const;
  bool hasStyle(DWORD style) const;
  void addStyle(DWORD style);
  void removeStyle(DWORD style);
  void invalidate();

  // Subclassing: puts a procedure in front of the control's own, which stays reachable through
  // callPreviousWindowProc.
  void replaceWindowProc(WNDPROC proc);
  LRESULT callPreviousWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC getPreviousWindowProc() const { return m_previousProc; }

 protected:
  HWND m_hwnd = nullptr;
  WNDPROC m_previousProc = nullptr;
};
