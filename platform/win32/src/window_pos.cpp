// Window placement, the one monitor and its work area, system commands and icons.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>
#include <string>

#include "controls_internal.h"
#include "window_internal.h"
#include "xdisplay_internal.h"
#include "platform/win32/standin/testscreen.h"
#include "win32/windowpos.h"

namespace {

// Places windows on one screen sized by GetSystemMetrics, and answers questions about them from
// their style bits and rectangles. Placement runs through SetWindowPos, which fills in what the
// flags say to keep and hands the result to MoveWindow; maximizing takes the same path with the
// work area. Minimizing, restoring, foreground changes and invalidation are passed on to
// win32::xdisplay. The work area, the foreground handle and the icon table are shared by all
// threads, each behind its own mutex, while icon drawings are recorded per thread.
constexpr int kTaskBarHeight = 40;

// Guards the flag and the rectangle as a pair, so that no reader sees the flag set with a
// half-written rectangle.
std::mutex g_screenLock;
bool g_customWorkArea = false;
RECT g_workArea{};

RECT ScreenRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Without an override, the screen less a strip at the bottom: 1920 x 1080 gives {0, 0, 1920,
// 1040}.
RECT WorkArea() {
  std::lock_guard<std::mutex> guard(g_screenLock);
  if (g_customWorkArea) return g_workArea;
  RECT screen = ScreenRect();
  screen.bottom -= kTaskBarHeight;
  return screen;
}

// The one monitor has a handle of its own, never a pointer.
HMONITOR const kMonitor = reinterpret_cast<HMONITOR>(static_cast<intptr_t>(0x10001));

struct Icon {
  std::wstring file;
  int width = 0;
  int height = 0;
};

// Icons live until DestroyIcon; the table keeps the ones a window holds for its life reachable.
std::mutex g_iconLock;
// Also the validity check for icon handles: an address is looked up here before it is
// dereferenced. The set is never freed, so it stays usable while statics are destroyed at exit.
std::set<Icon*>& Icons() {
  static auto* icons = new std::set<Icon*>;
  return *icons;
}

// One list per thread, so it needs no lock; a test sees only the drawings made on its own thread.
std::vector<win32::testscreen::IconDrawing>& IconDrawings() {
  thread_local std::vector<win32::testscreen::IconDrawing> drawings;
  return drawings;
}

// Clears before it sets, so a bit named in both masks ends up set.
void SetStyleBits(HWND window, DWORD set, DWORD clear) {
  auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>((style & ~clear) | set));
}

}  // namespace

namespace win32::testscreen {

void SetWorkArea(const RECT& area) {
  std::lock_guard<std::mutex> guard(g_screenLock);
  g_customWorkArea = true;
  g_workArea = area;
}

// The swap leaves the thread's list empty, so each drawing is handed out once.
std::vector<IconDrawing> TakeIconDrawings() {
  std::vector<IconDrawing> out;
  out.swap(IconDrawings());
  return out;
}

void ResetWorkArea() {
  std::lock_guard<std::mutex> guard(g_screenLock);
  g_customWorkArea = false;
}

}  // namespace win32::testscreen

namespace win32::window {

// The system commands DefWindowProcW carries out.
LRESULT DefaultSystemCommand(HWND window, WPARAM command) {
  // The low four bits of a system command are for the system's own use and are masked off: 0xF023
  // counts as SC_MINIMIZE, 0xF020.
  switch (command & 0xFFF0) {
    case SC_MINIMIZE:
      // The style changes before WM_SIZE goes out, so a handler that calls IsIconic already gets
      // TRUE.
      SetStyleBits(window, WS_MINIMIZE, 0);
      SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
      win32::xdisplay::OnMinimise(window);
      return 0;
    case SC_MAXIMIZE: {
      SetStyleBits(window, WS_MAXIMIZE, WS_MINIMIZE);
      RECT area = WorkArea();
      SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOZORDER);
      return 0;
    }
    case SC_RESTORE:
      SetStyleBits(window, 0, WS_MINIMIZE | WS_MAXIMIZE);
      win32::xdisplay::OnRestore(window);
      return 0;
    case SC_CLOSE:
      SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace win32::window

// Returns FALSE, with nothing changed, when the window has no rectangle to read.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return FALSE;
  if (flags & SWP_NOMOVE) {
    x = rect.left;
    y = rect.top;
  }
  // A window at {10, 20, 110, 70} keeps cx = 100 and cy = 50, whatever the caller passed.
  if (flags & SWP_NOSIZE) {
    cx = rect.right - rect.left;
    cy = rect.bottom - rect.top;
  }
  // Only the topmost style bit is tracked; other insertAfter values change nothing here.
  if (!(flags & SWP_NOZORDER)) {
    auto ex = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (insertAfter == HWND_TOPMOST) SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(ex | WS_EX_TOPMOST));
    if (insertAfter == HWND_NOTOPMOST) {
      SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(ex & ~static_cast<DWORD>(WS_EX_TOPMOST)));
    }
  }
  MoveWindow(window, x, y, std::max(cx, 0), std::max(cy, 0), (flags & SWP_NOREDRAW) == 0);
  // Showing comes after the move, so the window appears at its new place. With both flags given,
  // hiding runs last and wins.
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  RECT r;
  if (!rect || !GetWindowRect(window, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  // Shown scroll bars take their width from the client area.
  bool horizontal = false, vertical = false;
  win32::controls::ScrollBarsShown(window, &horizontal, &vertical);
  if (vertical) rect->right = std::max<LONG>(0, rect->right - GetSystemMetrics(SM_CXVSCROLL));
  if (horizontal) rect->bottom = std::max<LONG>(0, rect->bottom - GetSystemMetrics(SM_CYHSCROLL));
  return TRUE;
}

// The client origin is the window's own top left corner, matching GetClientRect, which takes off
// no frame. For a window at (100, 50), screen point (130, 70) becomes (30, 20).
BOOL ScreenToClient(HWND window, LPPOINT point) {
  RECT r;
  if (!point || !GetWindowRect(window, &r)) return FALSE;
  point->x -= r.left;
  point->y -= r.top;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  RECT r;
  if (!point || !GetWindowRect(window, &r)) return FALSE;
  point->x += r.left;
  point->y += r.top;
  return TRUE;
}

HWND GetAncestor(HWND window, UINT flags) {
  if (!IsWindow(window)) return nullptr;
  // GetParent can return an owner for a window that is not a child, so the style decides whether
  // the answer is a parent.
  if (flags == GA_PARENT) {
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    return (style & WS_CHILD) ? GetParent(window) : nullptr;
  }
  HWND current = window;
  // GA_ROOT stops at the first window that is not a child; other flags climb on through owners
  // until there is nothing above. The limit ends the walk if the links ever form a loop.
  for (int depth = 0; depth < 1000; ++depth) {
    auto style = static_cast<DWORD>(GetWindowLongPtrW(current, GWL_STYLE));
    HWND up = GetParent(current);
    bool child = (style & WS_CHILD) != 0;
    if (!up || (!child && flags == GA_ROOT)) return current;
    current = up;
  }
  return current;
}

HWND GetWindow(HWND window, UINT command) {
  if (command != GW_OWNER || !IsWindow(window)) return nullptr;
  auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  return (style & WS_CHILD) ? nullptr : GetParent(window);
}

BOOL IsIconic(HWND window) {
  return IsWindow(window) && (GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  return IsWindow(window) && (GetWindowLongPtrW(window, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

namespace {
std::mutex g_foregroundLock;
HWND g_foreground = nullptr;
}  // namespace

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  {
    // The lock is released before the display is told: the mutex is not recursive, so a call back
    // into GetForegroundWindow under it would deadlock.
    std::lock_guard<std::mutex> guard(g_foregroundLock);
    g_foreground = window;
  }
  win32::xdisplay::OnForeground(GetAncestor(window, GA_ROOT));
  return TRUE;
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> guard(g_foregroundLock);
  // A destroyed window's handle may still be stored, so it is checked at each read and reported as
  // null.
  return IsWindow(g_foreground) ? g_foreground : nullptr;
}

// The foreground window counts only when the calling thread owns it; otherwise the root of the
// window with the focus is used.
HWND GetActiveWindow() {
  const HWND foreground = GetForegroundWindow();
  if (foreground && GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId()) return foreground;
  const HWND focus = GetFocus();
  return focus ? GetAncestor(focus, GA_ROOT) : nullptr;
}

BOOL BringWindowToTop(HWND window) { return IsWindow(window) ? TRUE : FALSE; }

BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL) {
  if (window && !IsWindow(window)) return FALSE;
  win32::xdisplay::OnInvalidate(window, rect);
  return TRUE;
}

BOOL RedrawWindow(HWND window, LPCRECT rect, void*, UINT) {
  if (window && !IsWindow(window)) return FALSE;
  win32::xdisplay::OnInvalidate(window, rect);
  return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID data, UINT) {
  if (action != SPI_GETWORKAREA || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(data) = WorkArea();
  return TRUE;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  if (!IsWindow(window) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return kMonitor;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  RECT screen = ScreenRect();
  // Right and bottom edges are outside: on a screen 1920 wide, x = 1919 is inside and x = 1920 is
  // not.
  bool inside = point.x >= screen.left && point.x < screen.right && point.y >= screen.top && point.y < screen.bottom;
  return inside || flags != MONITOR_DEFAULTTONULL ? kMonitor : nullptr;
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // The caller must set cbSize first. A larger structure is accepted, but only the MONITORINFO
  // fields are filled.
  if (monitor != kMonitor || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = ScreenRect();
  info->rcWork = WorkArea();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || !(flags & LR_LOADFROMFILE) || !name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // The file is only checked for existence, not read, so a size of 0 becomes 32 rather than the
  // image's own. The caller holds the icon until DestroyIcon.
  auto* icon = new Icon{name, cx ? cx : 32, cy ? cy : 32};
  std::lock_guard<std::mutex> guard(g_iconLock);
  Icons().insert(icon);
  return icon;
}

BOOL DestroyIcon(HICON icon) {
  auto* object = reinterpret_cast<Icon*>(icon);
  std::lock_guard<std::mutex> guard(g_iconLock);
  // Erasing by address comes first, so an unknown or already destroyed handle returns FALSE
  // without being dereferenced.
  if (!Icons().erase(object)) return FALSE;
  delete object;
  return TRUE;
}

std::wstring GetIconFile(HICON icon) {
  auto* object = reinterpret_cast<Icon*>(icon);
  std::lock_guard<std::mutex> guard(g_iconLock);
  return Icons().count(object) ? object->file : std::wstring();
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  std::wstring file;
  {
    auto* object = reinterpret_cast<Icon*>(icon);
    std::lock_guard<std::mutex> guard(g_iconLock);
    if (!Icons().count(object)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Copied under the lock, since another thread may destroy the icon once it is released.
    file = object->file;
    // Width or height 0 with DI_DEFAULTSIZE absent: the icon's own size, as on Windows.
    if (width == 0) width = object->width;
    if (height == 0) height = object->height;
  }
  IconDrawings().push_back({dc, x, y, width, height, flags, file});
  return TRUE;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

// A null or inverted rectangle counts as empty too.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Built apart from out, so out may be the same rectangle as a or b. {0, 0, 10, 10} and {5, 5,
  // 20, 20} give {5, 5, 10, 10}; rectangles that only share an edge give an empty result.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
