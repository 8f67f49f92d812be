/*
 * Ties GDI handles to object lifetime: a DC fetched for a window goes back through ReleaseDC,
 * while an owned DC or a brush is deleted.
 */
#include "viewer/core/DeviceContext.h"

DeviceContext::DeviceContext(HWND window) : m_window(window), m_dc(GetDC(window)), m_fromWindow(true) {}

DeviceContext::DeviceContext(HDC dc, bool owned) : m_dc(dc), m_owned(owned) {}

DeviceContext::~DeviceContext() {
  if (m_dc == nullptr) return;
  if (m_fromWindow) ReleaseDC(m_window, m_dc);
  if (m_owned) DeleteDC(m_dc);
}

Brush::~Brush() {
  if (m_brush != nullptr) DeleteObject(reinterpret_cast<HGDIOBJ>(m_brush));
}

SolidBrush::SolidBrush(COLORREF color) { m_brush = CreateSolidBrush(color); }
