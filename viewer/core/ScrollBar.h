// The scroll state of one window: position, range and page of each bar and whether it shows.
// While held, changes are only stored, so that a window can set both bars before either applies.
#pragma once
#include "windows.h"

class ScrollBar {
 public:
  ScrollBar() {}
  explicit ScrollBar(HWND window) : m_hwnd(window) {}

  void setWindow(HWND window) { m_hwnd = window; }

  // Shows or hides the bar; on success also sets or clears the window's scroll style.
  bool showVertScroll(bool show);
  bool showHorzScroll(bool show);
  bool isVertVisible() const { return m_vertShown; }
  bool isHorzVisible() const { return m_horzShown; }

  // Position 0 with this maximum and page; applied to the bar unless held.
  void setVertRange(int page, int maximum);
  void setHorzRange(int page, int maximum);
  // While held only stored; otherwise applied and stored as the system keeps it.
  void setVertPos(int pos);
  void setHorzPos(int pos);
  int getVertPos() const { return m_vertPos; }
  int getHorzPos() const { return m_horzPos; }
  int getVertPage() const { return m_vertPage; }
  int getHorzPage() const { return m_horzPage; }
  int getVertMax() const { return m_vertMax; }
  int getHorzMax() const { return m_horzMax; }

  void setHold(bool hold) { m_hold = hold; }
  bool isHeld() const { return m_hold; }

 private:
  bool show(int bar, DWORD style, bool show, bool* shown);
  void applyRange(int bar, int page, int maximum);
  int applyPos(int bar, int pos);

  HWND m_hwnd = nullptr;
  int m_vertPos = 0, m_vertMax = 0, m_vertPage = 0;
  int m_horzPos = 0, m_horzMax = 0, m_horzPage = 0;
  bool m_hold = false;
  bool m_vertShown = false;
  bool m_horzShown = false;
};
