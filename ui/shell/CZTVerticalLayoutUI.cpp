/*
 * Hands border painting to the painter with the layout's current size, and paints nothing without
 * one.
 */
#include "ui/shell/CZTVerticalLayoutUI.h"

void CZTVerticalLayoutUI::PaintBorder(HDC dc) {
  if (!m_painter) return;
  m_painter->OnPaintBorder(dc, GetWidth(), GetHeight());
}
