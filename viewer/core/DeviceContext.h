// A device context: released to its window, or deleted when owned, with the object.
#pragma once
#include "windows.h"

class DeviceContext {
 public:
  // The DC of the window (of the screen for null).
  explicit DeviceContext(HWND window);
  // Wraps a DC taken elsewhere; deleted with the object only when owned.
  DeviceContext(HDC dc, bool owned);
  virtual ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  HDC getDC() const { return m_dc; }

 private:
  HWND m_window = nullptr;
  HDC m_dc = nullptr;
  bool m_owned = false;
  bool m_fromWindow = false;
};

class Brush {
 public:
  virtual ~Brush();
  HBRUSH getHandle() const { return m_brush; }

 protected:
  Brush() {}
  HBRUSH m_brush = nullptr;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(COLORREF color);
};
