// Window placement and the screen: SetWindowPos, client rectangles, ancestors, system commands,
// monitors and their work areas, and window icons. The screen is one monitor (see gdi.h for its
// size) whose work area leaves a task bar at the bottom; tests may change both (testscreen.h).
#pragma once

#include <string>

#include "win32/types.h"
#include "win32/window.h"

#define WM_SETICON 0x0080
#define WM_NCACTIVATE 0x0086
#define WM_SYSCOMMAND 0x0112
#define WM_GETMINMAXINFO 0x0024
#define WM_NCHITTEST 0x0084
#define WM_ERASEBKGND 0x0014
#define WM_NCCALCSIZE 0x0083
#define WM_NCPAINT 0x0085
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONDBLCLK 0x00A3

#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define ICON_SMALL 0
#define ICON_BIG 1

#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17

#define SPI_GETWORKAREA 0x0030

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_UPDATENOW 0x0100

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

// Moves, sizes, shows or hides a window; insertAfter HWND_TOPMOST / HWND_NOTOPMOST switch
// WS_EX_TOPMOST. The window gets WM_SIZE when its size changes.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetClientRect(HWND window, LPRECT rect);  // headless windows have no frame: 0,0,width,height
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL ClientToScreen(HWND window, LPPOINT point);
HWND GetAncestor(HWND window, UINT flags);
HWND GetWindow(HWND window, UINT command);
#define GW_OWNER 4
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// The foreground window when the calling thread owns it, else the top-level window of the
// thread's focus; null when neither.
HWND GetActiveWindow();
BOOL BringWindowToTop(HWND window);
// Headless: the flash is counted for the test screen (testscreen.h); FALSE for no window.
BOOL FlashWindow(HWND window, BOOL invert);
BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
BOOL RedrawWindow(HWND window, LPCRECT rect, void* region, UINT flags);

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT winIni);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

// Icons: headless icon objects that remember their file and size.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_CREATEDIBSECTION 0x00002000
#define LR_DEFAULTSIZE 0x00000040
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
// The file a live icon was loaded from; empty for null or a destroyed icon.
std::wstring GetIconFile(HICON icon);
struct HDC__;
typedef HDC__* HDC;  // as gdi.h has it
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
// Headless: nothing is drawn; the drawing of a live icon is noted for the test screen
// (testscreen.h). FALSE for a null or destroyed icon.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree,
                UINT flags);

// The rectangle of r moved by dx, dy, and the other small rectangle helpers.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL IsRectEmpty(const RECT* rect);
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
