/*
 * Shows the remote picture and turns window messages into remote input. Engine calls copy pixels
 * into m_framebuffer and invalidate the window; onPaint later settles the scroll bars, fills the
 * margins and blits the visible part. m_bufferLock guards the picture and the scale manager, which
 * painting, mouse mapping and the engine's calls share. Size and scale changes only raise
 * m_sizeIsChanged, and the next paint does the recalculation. Input is dropped until setViewerCore
 * has supplied an engine.
 */
#include "viewer/ui/DesktopWindow.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/core/AutoLock.h"
#include "viewer/core/Exception.h"

#ifndef WM_DEADCHAR
#define WM_DEADCHAR 0x0103
#endif
#ifndef WM_SYSDEADCHAR
#define WM_SYSDEADCHAR 0x0107
#endif
#ifndef WM_DRAWCLIPBOARD
#define WM_DRAWCLIPBOARD 0x0308
#endif

DesktopWindow::DesktopWindow(LogWriter* logWriter, ConnectionConfig* conConf)
    : m_log(logWriter),
      m_rfbKeySym(new RfbKeySym(this, logWriter)),
      m_brush(CreateSolidBrush(RGB(0, 0, 0))),
      m_conConf(conConf) {
  m_scaleManager.setScale(100);
}

DesktopWindow::~DesktopWindow() {
  // The window goes first, while the brush and the members its messages use still exist.
  destroyWindow();
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_brush));
}

void DesktopWindow::onRfbKeySymEvent(uint32_t keySym, bool down) {
  if (m_viewerCore != nullptr) m_viewerCore->sendKeyEvent(down, keySym);
}

// Callers hold m_bufferLock, since this changes both the client area and the scale manager.
void DesktopWindow::readClientRect() {
  RECT rc = {};
  GetClientRect(m_hWnd, &rc);
  m_clientArea = Rect(rc.left, rc.top, rc.right, rc.bottom);
  m_scaleManager.setWindow(&m_clientArea);
  Rect viewed = m_scaleManager.getViewedRect();
  m_scaleManager.setStartPoint(viewed.left, viewed.top);
}

bool DesktopWindow::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  unsigned int keyData = static_cast<unsigned int>(lParam);
  switch (message) {
    case WM_CREATE:
      // The window handle exists only from this message on, so m_clipboard stays null until here
      // and its users test for that.
      m_scrollBar.setWindow(m_hWnd);
      m_clipboard.reset(new WinClipboard(m_hWnd));
      return true;
    case WM_HSCROLL:
      onScroll(SB_HORZ, wParam);
      return true;
    case WM_VSCROLL:
      onScroll(SB_VERT, wParam);
      return true;
    case WM_SIZE: {
      AutoLock l(&m_bufferLock);
      readClientRect();
      m_sizeIsChanged = true;
      return true;
    }
    // Erasing is reported as done without drawing: onPaint covers the client area with picture and
    // margins, and a separate erase would flicker.
    case WM_DESTROY:
    case WM_ERASEBKGND:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      return true;
    case WM_SETFOCUS:
      m_rfbKeySym->processFocusRestoration();
      return true;
    case WM_KILLFOCUS:
      m_rfbKeySym->processFocusLoss();
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (!m_conConf->isViewOnly()) m_rfbKeySym->processKeyEvent(static_cast<unsigned short>(wParam), keyData);
      return true;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (!m_conConf->isViewOnly()) m_rfbKeySym->processCharEvent(static_cast<wchar_t>(wParam), keyData);
      return true;
    case WM_DRAWCLIPBOARD:
      onClipboardChanged();
      return true;
    default:
      return false;
  }
}

bool DesktopWindow::onMouse(unsigned char buttons, unsigned short wheelSteps, POINT position) {
  if (m_conConf->isViewOnly() || m_viewerCore == nullptr) return true;
  if (m_conConf->isMouseSwapEnabled() && buttons != 0) {
    // Exchanges bit 2 (middle) and bit 4 (right) and leaves left and wheel bits alone. For example
    // 5, left and right, gives 1 | 0 | 2 = 3, left and middle.
    unsigned char middle = buttons & 2, right = buttons & 4;
    buttons = static_cast<unsigned char>((buttons & ~6) | (middle << 1) | (right >> 1));
  }
  // A left or right press takes the keyboard focus, so that the keys typed next arrive at this
  // window.
  if ((buttons & 5) && GetFocus() != m_hWnd) SetFocus(m_hWnd);
  if (buttons & 0x18) {
    // Wheel messages carry screen coordinates, unlike the other mouse messages. If the conversion
    // fails, -1, -1 lies outside a picture that starts at 0 or later and the event is dropped.
    if (!ScreenToClient(m_hWnd, &position)) position = POINT{-1, -1};
  }
  uint16_t x = 0, y = 0;
  {
    // Held only for the mapping; it is released before the events are sent, so a send that waits
    // does not hold up the update thread.
    AutoLock l(&m_bufferLock);
    Rect picture = m_scaleManager.getDestinationRect();
    if (position.x < picture.left || position.x >= picture.right || position.y < picture.top ||
        position.y >= picture.bottom) {
      return true;
    }
    Point windowPoint(position.x, position.y);
    m_scaleManager.transformPoint(&windowPoint, &x, &y);
    // The results are unsigned, so a negative coordinate shows up as a large value: 65535 reads as
    // -1 here and is refused.
    if (static_cast<int16_t>(x) < 0 || static_cast<int16_t>(y) < 0) return true;
  }
  m_viewerCore->sendPointerEvent(buttons, x, y);
  // RFB has no wheel event; a step is a press and release of bit 8 or 16. The mask 0xE7 clears
  // both and keeps held buttons: 0x09 is released as 0x01. Three steps send this pair and two more
  // from the loop, six events in all.
  if (buttons & 0x18) {
    unsigned char released = buttons & 0xE7;
    m_viewerCore->sendPointerEvent(released, x, y);
    for (unsigned short i = 1; i < wheelSteps; ++i) {
      m_viewerCore->sendPointerEvent(buttons, x, y);
      m_viewerCore->sendPointerEvent(released, x, y);
    }
  }
  return true;
}

void DesktopWindow::fillMargins(DeviceContext* dc, const Rect& picture) {
  // The top and bottom strips span the full width and the side strips only the picture's height,
  // so no strip overlaps another.
  const RECT margins[] = {
      {m_clientArea.left, m_clientArea.top, m_clientArea.right, picture.top},
      {m_clientArea.left, picture.bottom, m_clientArea.right, m_clientArea.bottom},
      {m_clientArea.left, picture.top, picture.left, picture.bottom},
      {picture.right, picture.top, m_clientArea.right, picture.bottom},
  };
  for (const RECT& r : margins) {
    // A strip has no area where the picture reaches or passes that edge.
    if (r.right > r.left && r.bottom > r.top) FillRect(dc->getDC(), &r, m_brush);
  }
}

void DesktopWindow::onPaint(DeviceContext* dc, PAINTSTRUCT* paintStruct) {
  const RECT& update = paintStruct->rcPaint;
  if (update.right <= update.left || update.bottom <= update.top) return;
  AutoLock l(&m_bufferLock);
  // An exception must not leave through the window procedure, which Windows calls; it is logged
  // and this paint is given up.
  try {
    Dimension size = m_framebuffer.getDimension();
    if (!m_clientArea.isEmpty() && size.width > 0 && size.height > 0) {
      m_framebuffer.checkDibValid();
      // m_fbWidth and m_fbHeight hold the size at the last paint. Comparing them here is how a
      // size set by setNewFramebuffer reaches the scroll bars.
      bool forced = m_sizeIsChanged || size.width != m_fbWidth || size.height != m_fbHeight;
      if (forced) {
        m_sizeIsChanged = false;
        m_fbWidth = size.width;
        m_fbHeight = size.height;
        m_scaleManager.setScreenResolution(m_fbWidth, m_fbHeight);
      }
      // Must precede the start point, which depends on the bar flags and positions decided here. A
      // hidden bar counts as position 0, whatever position it still holds.
      calculateScrollBars(forced);
      m_scaleManager.setStartPoint(m_showHorz ? m_scrollBar.getHorzPos() : 0,
                                   m_showVert ? m_scrollBar.getVertPos() : 0);
      Rect picture = m_scaleManager.getDestinationRect();
      fillMargins(dc, picture);
      Rect source = m_scaleManager.getViewedRect();
      m_framebuffer.stretchBlt(&source, &picture);
    } else {
      RECT all = {m_clientArea.left, m_clientArea.top, m_clientArea.right, m_clientArea.bottom};
      FillRect(dc->getDC(), &all, m_brush);
    }
  } catch (const Exception& e) {
    m_log->logError(L"Error in onPaint: %s", e.getMessage());
  }
}

void DesktopWindow::updateFramebuffer(const FrameBuffer* framebuffer, const Rect* rect) {
  {
    AutoLock l(&m_bufferLock);
    if (!m_framebuffer.copyRectFrom(rect, framebuffer, rect->left, rect->top)) {
      m_log->logError(L"Possible invalide region. (%d, %d), (%d, %d)", rect->left, rect->top, rect->right,
                      rect->bottom);
      m_log->logInternalError(L"Error in updateFramebuffer (ViewerWindow)");
    }
  }
  // Called after the block above has released the lock, because repaint takes it itself.
  repaint(rect);
}

void DesktopWindow::setNewFramebuffer(const FrameBuffer* framebuffer) {
  Dimension size = framebuffer->getDimension();
  m_log->logDetail(L"Desktop size: %d, %d", size.width, size.height);
  bool isBigger = false;
  bool empty = true;
  {
    AutoLock l(&m_bufferLock);
    Dimension old = m_framebuffer.getDimension();
    isBigger = size.width > old.width || size.height > old.height;
    if (size.width > 0 && size.height > 0) {
      // Rows of a multiple of four pixels keep every DIB row aligned for the blit.
      Dimension rounded((size.width + 3) / 4 * 4, (size.height + 3) / 4 * 4);
      PixelFormat format = framebuffer->getPixelFormat();
      try {
        // 1366 x 768 becomes 1368 x 768, and it is this rounded size that getFrameBufferGeometry
        // and getScaledSize work from.
        m_framebuffer.setProperties(&rounded, &format, m_hWnd);
        Rect all(rounded);
        // Clears the old contents, so areas the engine has not sent yet show as zero pixels.
        m_framebuffer.fillRect(&all, 0);
        m_scaleManager.setScreenResolution(rounded.width, rounded.height);
        empty = false;
      } catch (const Exception& e) {
        m_log->logError(L"Cannot make the picture of %d x %d: %s", rounded.width, rounded.height, e.getMessage());
      }
    }
  }
  if (empty) {
    repaint(nullptr);
  } else {
    // Nothing is invalidated yet: the flag makes the next repaint cover the whole window. It is
    // raised when the picture grows in neither direction, as a smaller one can uncover ground the
    // old one filled; a bigger one keeps the flag as it was.
    m_isNewSize = !isBigger || m_isNewSize;
  }
}

void DesktopWindow::repaint(const Rect* rect) {
  // The engine may deliver a picture before the window exists.
  if (m_hWnd == nullptr) return;
  if (rect == nullptr || rect->getWidth() < 2 || rect->getHeight() < 2 || m_isNewSize) {
    m_isNewSize = false;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    return;
  }
  Rect scaled;
  {
    AutoLock l(&m_bufferLock);
    scaled = m_scaleManager.getScaledRect(rect);
  }
  // One extra pixel on each side, within the client area, covers neighbours that scaling blends
  // with the changed ones: 10..50 becomes 9..51.
  RECT r = {scaled.left > 0 ? scaled.left - 1 : scaled.left, scaled.top > 0 ? scaled.top - 1 : scaled.top,
            scaled.right < m_clientArea.right ? scaled.right + 1 : scaled.right,
            scaled.bottom < m_clientArea.bottom ? scaled.bottom + 1 : scaled.bottom};
  InvalidateRect(m_hWnd, &r, FALSE);
}

// Takes effect at the next paint, where m_sizeIsChanged forces the bars to be recalculated;
// nothing is invalidated here.
void DesktopWindow::setScale(int scale) {
  AutoLock l(&m_bufferLock);
  m_scale = scale;
  m_scaleManager.setScale(scale);
  Rect viewed = m_scaleManager.getViewedRect();
  m_scaleManager.setStartPoint(viewed.left, viewed.top);
  m_sizeIsChanged = true;
}

void DesktopWindow::getFrameBufferGeometry(int* width, int* height, int* bitsPerPixel) {
  AutoLock l(&m_bufferLock);
  Dimension size = m_framebuffer.getDimension();
  *width = size.width;
  *height = size.height;
  *bitsPerPixel = size.width > 0 ? m_framebuffer.getBitsPerPixel() : 0;
}

Rect DesktopWindow::getScaledSize() {
  AutoLock l(&m_bufferLock);
  Dimension size = m_framebuffer.getDimension();
  if (m_scale == -1) return Rect(size);
  // Rounds up, so a partly covered pixel counts: 50 % of 1025 is (51250 + 99) / 100 = 513.
  int width = (m_scale * size.width + 99) / 100, height = (m_scale * size.height + 99) / 100;
  if (width <= 0 || height <= 0) return Rect(size);
  return Rect(0, 0, width, height);
}

void DesktopWindow::setServerClipboard(const StringStorage* text) {
  if (!m_conConf->isClipboardEnabled() || m_clipboard == nullptr) return;
  // Stored before the clipboard is set, because setting it brings a WM_DRAWCLIPBOARD in which
  // onClipboardChanged compares with this text.
  m_strClipboard = *text;
  m_clipboard->setString(text->getString());
}

void DesktopWindow::onClipboardChanged() {
  if (!IsWindowVisible(m_hWnd) || !m_conConf->isClipboardEnabled() || m_clipboard == nullptr) return;
  StringStorage text;
  if (!m_clipboard->getString(&text)) return;
  bool fromServer = text.isEqualTo(&m_strClipboard);
  // The remembered text serves for one comparison only, so the same text copied later by the user
  // is sent.
  m_strClipboard.setString(L"");
  // Text that came from the server is not sent back to it.
  if (!fromServer && m_viewerCore != nullptr) m_viewerCore->sendCutTextEvent(&text);
}

void DesktopWindow::calculateScrollBars(bool forced) {
  RECT client = {};
  GetClientRect(m_hWnd, &client);
  // The room the window has without its bars.
  int width = client.right - client.left + (m_showVert ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  int height = client.bottom - client.top + (m_showHorz ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  bool needVert = false, needHorz = false;
  int64_t scaledWidth = 0, scaledHeight = 0;
  // A fitted picture (-1) needs no bars, and its scaled sizes stay 0.
  if (m_scale != -1) {
    scaledWidth = (static_cast<int64_t>(m_scale) * m_fbWidth + 99) / 100;
    scaledHeight = (static_cast<int64_t>(m_scale) * m_fbHeight + 99) / 100;
    needVert = scaledHeight > height;
    needHorz = scaledWidth > width;
    // One bar takes room that may make the other needed too.
    if (needVert != needHorz) {
      // With 17-pixel bars, a room of 800 x 600 and a picture of 790 x 700, only the vertical bar
      // is needed at first; it leaves 783 pixels of width, so the horizontal one becomes needed
      // too.
      needVert = scaledHeight > height - (needHorz ? GetSystemMetrics(SM_CYHSCROLL) : 0);
      needHorz = scaledWidth > width - (needVert ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    }
  }
  if (needHorz) height -= GetSystemMetrics(SM_CYHSCROLL);
  if (needVert) width -= GetSystemMetrics(SM_CXVSCROLL);
  bool changed = needVert != m_showVert || needHorz != m_showHorz;
  if (changed && !m_scrollBar.isHeld()) {
    m_scrollBar.showVertScroll(needVert);
    m_scrollBar.showHorzScroll(needHorz);
  }
  m_showVert = needVert;
  m_showHorz = needHorz;
  // With the same bars, size and scale, the ranges set last time still hold.
  if (!changed && !forced) return;
  Rect visible(0, 0, width, height);
  m_scaleManager.setWindow(&visible);
  m_scaleManager.setStartPoint(m_scrollBar.getHorzPos(), m_scrollBar.getVertPos());
  m_scrollBar.setVertRange(height, static_cast<int>(std::min<int64_t>(scaledHeight, INT32_MAX)));
  m_scrollBar.setHorzRange(width, static_cast<int>(std::min<int64_t>(scaledWidth, INT32_MAX)));
  readClientRect();
  // The bars' own change of the client area is taken into account already.
  m_sizeIsChanged = false;
}

void DesktopWindow::onScroll(int bar, WPARAM wParam) {
  AutoLock l(&m_bufferLock);
  bool horizontal = bar == SB_HORZ;
  int page = horizontal ? m_scrollBar.getHorzPage() : m_scrollBar.getVertPage();
  int maximum = horizontal ? m_scrollBar.getHorzMax() : m_scrollBar.getVertMax();
  int pos = horizontal ? m_scrollBar.getHorzPos() : m_scrollBar.getVertPos();
  // A line is a twentieth of the page but at least one pixel: 600 gives 30, while 15 would give 0.
  int line = std::max(page * 5 / 100, 1);
  switch (LOWORD(wParam)) {
    // The upper bound is kept from going below 0, since std::clamp is undefined when its bounds
    // are reversed.
    case SB_LINEUP: pos = std::clamp(pos - line, 0, std::max(maximum, 0)); break;
    case SB_LINEDOWN: pos = std::clamp(pos + line, 0, std::max(maximum, 0)); break;
    case SB_PAGEUP: pos = std::clamp(pos - page, 0, std::max(maximum, 0)); break;
    case SB_PAGEDOWN: pos = std::clamp(pos + page, 0, std::max(maximum, 0)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = HIWORD(wParam); break;
    default: return;
  }
  if (horizontal) {
    m_scrollBar.setHorzPos(pos);
  } else {
    m_scrollBar.setVertPos(pos);
  }
  // Only the bar has moved so far; onPaint reads its position and shifts the picture.
  InvalidateRect(m_hWnd, nullptr, FALSE);
}
