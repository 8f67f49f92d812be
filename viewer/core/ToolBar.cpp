/*
 * Builds a Win32 tool bar from one bitmap strip whose height sets how many buttons it holds.
 * loadButtonsBitmap measures the strip, create turns the count, the first command id and the
 * separator map into the button array, and the later calls send messages to the finished window.
 * Count, command range and map must be set before create, because changing them afterwards does
 * not reach the existing bar. Until create succeeds the handle is null, and the calls that need a
 * window do nothing or answer zero or false.
 */
#include "viewer/core/ToolBar.h"

#include <cstring>
#include <vector>

#ifndef RT_BITMAP
#define RT_BITMAP MAKEINTRESOURCEW(2)
#endif

ToolBar::ToolBar() {
  INITCOMMONCONTROLSEX init = {sizeof init, ICC_BAR_CLASSES};
  InitCommonControlsEx(&init);
}

ToolBar::~ToolBar() {
  // A parent destroys its child windows along with itself, so the handle may already be dead here.
  if (m_hwnd != nullptr && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

bool ToolBar::loadButtonsBitmap(HINSTANCE instance) {
  m_bitmapId = kBitmapId;
  // Cleared first so that a failed reload does not keep the count of an earlier strip.
  m_count = 0;
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(kBitmapId), RT_BITMAP);
  if (found == nullptr) return false;
  HGLOBAL data = LoadResource(instance, found);
  const void* bytes = data != nullptr ? LockResource(data) : nullptr;
  // A bitmap resource starts with its info header; the size comes from there.
  if (bytes == nullptr || SizeofResource(instance, found) < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes, sizeof header);
  // A negative height marks a bitmap stored top-down; only its size matters here.
  int width = header.biWidth, height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (header.biSize < sizeof header || width <= 0 || height <= 0) return false;
  m_stripWidth = width;
  m_stripHeight = height;
  // A 160 by 16 strip gives 10 buttons. Leftover columns are dropped, and a strip narrower than it
  // is high gives 0, which counts as failure.
  m_count = width / height;
  return m_count > 0;
}

bool ToolBar::create(HWND parent) {
  if (m_hwnd != nullptr) return false;
  std::vector<TBBUTTON> buttons;
  for (int i = 0; i < m_count; ++i) {
    auto extra = m_autoButtons.find(i);
    if (extra != m_autoButtons.end() && extra->second == kSeparatorBefore) {
      buttons.push_back(TBBUTTON{0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0});
    } else if (extra != m_autoButtons.end() && extra->second == kGapBefore) {
      buttons.push_back(TBBUTTON{-1, 0, 0, TBSTYLE_BUTTON, {}, 0, 0});
    }
    // The extra entries take no command id. With first id 100 and a separator before button 2, the
    // commands run 100, 101, 0 (separator), 102.
    int command = m_firstId == 0 ? 0 : static_cast<int>(m_firstId) + i;
    buttons.push_back(TBBUTTON{i, command, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0});
  }
  // Guards the division when no strip was loaded; the bar is then created without buttons.
  int side = m_count > 0 ? m_stripWidth / m_count : 0;
  m_hwnd = CreateToolbarEx(parent, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, m_bitmapId,
                           m_count, GetModuleHandleW(nullptr), m_bitmapId, buttons.data(),
                           static_cast<int>(buttons.size()), side, m_stripHeight, side, m_stripHeight,
                           sizeof(TBBUTTON));
  if (m_hwnd == nullptr) return false;
  SendMessageW(m_hwnd, TB_SETINDENT, 4, 0);
  return true;
}

void ToolBar::autoSize() {
  if (m_hwnd == nullptr) return;
  // Without CCS_NORESIZE the control can fit itself to its parent; with it, the size has to be
  // worked out below.
  if (!(GetWindowLongPtrW(m_hwnd, GWL_STYLE) & CCS_NORESIZE)) {
    SendMessageW(m_hwnd, TB_AUTOSIZE, 0, 0);
    return;
  }
  RECT parent = {};
  GetClientRect(GetParent(m_hwnd), &parent);
  RECT first = {};
  SendMessageW(m_hwnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  int buttonHeight = HIWORD(SendMessageW(m_hwnd, TB_GETBUTTONSIZE, 0, 0));
  // The first button's top offset is counted above and below the row: height 22 and top 2 give 22
  // + 4 + 2 = 28.
  MoveWindow(m_hwnd, 0, 0, parent.right - parent.left, buttonHeight + 2 * first.top + 2, TRUE);
}

void ToolBar::show() {
  if (m_hwnd != nullptr) ShowWindow(m_hwnd, SW_SHOW);
}

void ToolBar::hide() {
  if (m_hwnd != nullptr) ShowWindow(m_hwnd, SW_HIDE);
}

// Tests the bar's own style bit, so it stays true while a parent window is hidden.
bool ToolBar::isVisible() const { return m_hwnd != nullptr && (GetWindowLongPtrW(m_hwnd, GWL_STYLE) & WS_VISIBLE); }

int ToolBar::getHeight() const {
  RECT r = {};
  if (m_hwnd == nullptr || !GetWindowRect(m_hwnd, &r)) return 0;
  return r.bottom - r.top;
}

LRESULT ToolBar::getState(UINT commandId) const {
  if (m_hwnd == nullptr) return 0;
  LRESULT state = SendMessageW(m_hwnd, TB_GETSTATE, commandId, 0);
  // The control answers -1 for an unknown id, which read as flags would have every state set.
  return state < 0 ? 0 : state;
}

void ToolBar::checkButton(UINT commandId, bool checked) {
  if (m_hwnd != nullptr) SendMessageW(m_hwnd, TB_CHECKBUTTON, commandId, MAKELONG(checked ? TRUE : FALSE, 0));
}

void ToolBar::enableButton(UINT commandId, bool enabled) {
  if (m_hwnd != nullptr) SendMessageW(m_hwnd, TB_ENABLEBUTTON, commandId, MAKELONG(enabled ? TRUE : FALSE, 0));
}

bool ToolBar::isChecked(UINT commandId) const {
  return m_hwnd != nullptr && SendMessageW(m_hwnd, TB_ISBUTTONCHECKED, commandId, 0) != FALSE;
}
