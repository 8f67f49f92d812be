#include "viewer/core/PaintWindow.h"

PaintWindow::PaintWindow() {}

PaintWindow::~PaintWindow() {}

bool PaintWindow::processMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return BaseWindow::processMessage(message, wParam, lParam);
  m_paintDc = BeginPaint(m_hWnd, &m_paintStruct);
  m_painting = true;
  {
    // The paint DC belongs to the paint cycle: the wrapper neither releases nor deletes it.
    DeviceContext dc(m_paintDc, false);
    onPaint(&dc, &m_paintStruct);
  }
  EndPaint(m_hWnd, &m_paintStruct);
  m_painting = false;
  m_paintDc = nullptr;
  return true;
}

void PaintWindow::onPaint(DeviceContext*, PAINTSTRUCT*) {}
