/*
 * Keeps the stored scroll state and the window's real bars in step through the Win32 scroll calls.
 * Range and position changes reach the window only while m_hold is false, and releasing the hold
 * applies nothing by itself, so the values must be set again afterwards. Showing and hiding
 * ignores the hold.
 */
#include "viewer/core/ScrollBar.h"

bool ScrollBar::show(int bar, DWORD style, bool visible, bool* shown) {
  if (!ShowScrollBar(m_hwnd, bar, visible ? TRUE : FALSE)) return false;
  // Read after ShowScrollBar, so the write below starts from the current style and changes only
  // this bar's bit.
  auto now = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  SetWindowLongPtrW(m_hwnd, GWL_STYLE, static_cast<LONG_PTR>(visible ? (now | style) : (now & ~style)));
  *shown = visible;
  return true;
}

bool ScrollBar::showVertScroll(bool visible) { return show(SB_VERT, WS_VSCROLL, visible, &m_vertShown); }

bool ScrollBar::showHorzScroll(bool visible) { return show(SB_HORZ, WS_HSCROLL, visible, &m_horzShown); }

void ScrollBar::applyRange(int bar, int page, int maximum) {
  if (m_hold) return;
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The system lets the position go up to maximum - page + 1: with maximum 99 and page 20 the last
  // position is 80.
  info.nMax = maximum;
  info.nPage = static_cast<UINT>(page < 0 ? 0 : page);
  info.nPos = 0;
  SetScrollInfo(m_hwnd, bar, &info, TRUE);
}

int ScrollBar::applyPos(int bar, int pos) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(m_hwnd, bar, &info, TRUE);
  // The system clamps the position to the range, so the value it kept is read back and returned.
  GetScrollInfo(m_hwnd, bar, &info);
  return info.nPos;
}

void ScrollBar::setVertRange(int page, int maximum) {
  m_vertPos = 0;
  m_vertMax = maximum;
  m_vertPage = page;
  applyRange(SB_VERT, page, maximum);
}

void ScrollBar::setHorzRange(int page, int maximum) {
  m_horzPos = 0;
  m_horzMax = maximum;
  m_horzPage = page;
  applyRange(SB_HORZ, page, maximum);
}

void ScrollBar::setVertPos(int pos) { m_vertPos = m_hold ? pos : applyPos(SB_VERT, pos); }

void ScrollBar::setHorzPos(int pos) { m_horzPos = m_hold ? pos : applyPos(SB_HORZ, pos); }
