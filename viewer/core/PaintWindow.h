// A viewer window that paints itself: WM_PAINT becomes onPaint with the paint DC.
#pragma once
#include "viewer/core/BaseWindow.h"
#include "viewer/core/DeviceContext.h"

class PaintWindow : public BaseWindow {
 public:
  PaintWindow();
  ~PaintWindow() override;

  bool processMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool isPainting() const { return m_painting; }

 protected:
  virtual void onPaint(DeviceContext* dc, PAINTSTRUCT* paintStruct);

 private:
  PAINTSTRUCT m_paintStruct = {};
  HDC m_paintDc = nullptr;
  bool m_painting = false;
};
