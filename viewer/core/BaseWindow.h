// A viewer window as an object: the window keeps the object in its user data and its messages
// become virtual operations. Runs on the thread that created the window.
#pragma once
#include <cstdint>

#include "viewer/core/StringStorage.h"
#include "windows.h"

class BaseWindow {
 public:
  BaseWindow();
  virtual ~BaseWindow();
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  // The procedure of the viewer's window classes: finds the object (for WM_CREATE through the
  // creation parameter) and lets the default processing run for what it does not handle.
  static LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Registers a class with wndProc; true also when it already exists.
  static bool registerClass(const wchar_t* className);

  void setClass(const wchar_t* className) { m_className.setString(className); }
  // False when the object already has a window or the creation failed (the handle stays null).
  bool createWindow(const wchar_t* title, DWORD style, HWND parent = nullptr);
  HWND getHWnd() const { return m_hWnd; }
  // Adopts a window made elsewhere; it is not destroyed with the object.
  void setHWnd(HWND window) { m_hWnd = window; }
  void destroyWindow();

  // Released with the window.
  void setGdiObject(HGDIOBJ object) { m_gdiObject = object; }

  virtual bool processMessage(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual bool onCommand(WPARAM wParam, LPARAM lParam);
  virtual bool onNotify(int controlId, LPARAM notifyHeader);
  virtual bool onSysCommand(WPARAM wParam, LPARAM lParam);
  virtual bool windowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // buttons: bit 0 left, 1 middle, 2 right, 8 wheel up, 16 wheel down; wheelSteps = notches.
  virtual bool onMouse(unsigned char buttons, unsigned short wheelSteps, POINT position);

  HWND m_hWnd = nullptr;
  StringStorage m_className;
  StringStorage m_windowName;
  HGDIOBJ m_gdiObject = nullptr;
  bool m_createdHere = false;
};
