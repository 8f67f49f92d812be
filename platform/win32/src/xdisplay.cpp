// Top-level windows shown on an X display, and the display's input as window messages.
//
// One connection per process, opened on the first ask when AGENTDESK_X_WINDOWS=1 and DISPLAY is
// set. Every Xlib call is made under one lock; a reader thread of the layer waits on the
// connection and turns X events into posted messages. What must run on a window's thread
// (drawing through its painter, activation, a new place) is posted to the window as the layer's
// own message and carried out in DispatchMessageW, so windows see their messages in order on
// their own thread as they do with a desktop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win32/standin/testscreen.h"
#include "platform/win32/standin/xdisplay.h"
#include "window_internal.h"
#include "xdisplay_internal.h"
#include "windows.h"

#ifndef WA_INACTIVE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#endif

namespace win32::xdisplay {
namespace {

// The layer's own message, in the range of registered messages, so that no window's message
// number can be it.
constexpr UINT kDisplayMessage = 0xC3F7;
// Sent as the wParam of kDisplayMessage and told apart in Intercept. Only kPlace uses the lParam,
// for a geometry packed by PackPlace.
enum Operation : WPARAM { kPresent = 1, kActivate, kDeactivate, kPlace };

// As the desktop's defaults: a second press within this time and distance is a double click.
constexpr Time kDoubleClickMs = 500;
// In pixels on each axis separately: 4 still counts as the same spot, 5 does not.
constexpr int kDoubleClickDistance = 4;
// Our own placements whose echo from the server is not a placement by the person.
constexpr size_t kRememberedPlacements = 8;

// A place in root window coordinates. The exact comparison is what lets Handle recognise the echo
// of a place that was asked for.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// What the layer knows of one top-level window. OnShow creates the record and OnGone erases it;
// hiding or minimising keeps it. The xid stays 0 until the window is first mapped with a size
// above zero.
struct Shown {
  Window xid = 0;
  bool overrideRedirect = false;
  bool mapped = false;    // asked for
  bool viewable = false;  // as the server last said
  // Set by OnForeground for a window that is mapped but not yet on the screen, and used up by the
  // next expected MapNotify.
  bool focusWhenViewable = false;
  // Minimised, by the program or by the window manager. While it is set, OnShow and OnPlace do not
  // map the window.
  bool iconic = false;
  // How many UnmapNotify events our own requests will still bring. Handle counts them down, and
  // takes one that comes at zero as the window manager's doing.
  int unmapsExpected = 0;
  int mapsExpected = 0;
  Geometry place;
  std::deque<Geometry> requested;
  // The pixels last presented, frameWidth x frameHeight in rows without padding. Expose events are
  // answered from it without asking the window's thread to draw.
  std::vector<uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
  // Empty means there is nothing to draw. Present only asks whether it is empty; the part it sends
  // comes from comparing frames.
  RECT dirty{0, 0, 0, 0};
  // True while a kPresent message is on its way, so that many invalidations lead to one drawing.
  bool presentPosted = false;
  Time lastPress = 0;
  unsigned lastButton = 0;
  int lastPressX = 0, lastPressY = 0;
};

struct State {
  std::mutex lock;  // guards everything below, and every Xlib call
  Display* display = nullptr;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int width = 0, height = 0;
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8String = 0, motifHints = 0, netWmPid = 0;
  std::map<HWND, Shown> windows;
  // The reverse of windows for records that have an X window. CreateXWindow and DestroyXWindow
  // keep the two in step.
  std::map<Window, HWND> byXid;
  Window pointerWindow = 0;
  Window focusWindow = 0;
  std::map<unsigned, Cursor> cursors;
  unsigned cursorResource = 0;
  // A pipe: Wake writes to [1], and the reader thread polls and drains [0].
  int wake[2] = {-1, -1};
  WindowPainter* painter = nullptr;
};

State& S() {
  static auto* state = new State;  // never destroyed: the reader thread outlives main
  return *state;
}

std::atomic<bool> g_active{false};
// Stays set once the display could not be opened or was lost; Open does not try again after that.
std::atomic<bool> g_failed{false};
std::mutex g_openLock;

void Log(const std::string& text) { window::LogWindowError("X display: " + text); }

// Any Xlib call can move events from the socket into Xlib's own queue, where the reader's poll
// cannot see them. The byte sends the reader round its loop to look there, so functions that
// talked to the server call this after releasing the lock.
void Wake() {
  State& s = S();
  char byte = 1;
  if (s.wake[1] >= 0 && write(s.wake[1], &byte, 1) < 0) {
    // A full pipe already wakes the reader.
  }
}

int IgnoreXError(Display*, XErrorEvent* event) {
  // A window that went between a request and its event (BadWindow, BadMatch on an unmapped
  // window's focus) is no fault of ours; note it and go on.
  char text[128] = {0};
  XGetErrorText(event->display, event->error_code, text, sizeof(text) - 1);
  Log(std::string("request ") + std::to_string(event->request_code) + " failed: " + text);
  return 0;
}

// The server went away (or the connection broke): Xlib would end the process after this. The
// program goes on headless instead; the reader sees the end and stops.
int OnDisplayIOError(Display*) { return 0; }
void OnDisplayLost(Display*, void*) {
  g_failed = true;
  // The exchange makes the message appear once, even if both Xlib and the reader notice the end.
  if (g_active.exchange(false)) Log("the connection to the display ended; the windows go on without it");
}

// Call it under the lock. The pointer stays good while other windows are added, since a map does
// not move its entries, but not past OnGone or a release of the lock.
Shown* Find(State& s, HWND window) {
  auto it = s.windows.find(window);
  return it == s.windows.end() ? nullptr : &it->second;
}

HWND WindowOfXid(State& s, Window xid) {
  auto it = s.byXid.find(xid);
  return it == s.byXid.end() ? nullptr : it->second;
}

bool IsTopLevel(HWND window) {
  if (!IsWindow(window) || window::IsMessageOnlyWindow(window)) return false;
  return (static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_CHILD) == 0;
}

Geometry PlaceOf(HWND window) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  return Geometry{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string TitleOf(HWND window) {
  wchar_t text[512] = {0};
  GetWindowTextW(window, text, 511);
  return utf::Utf8FromWide(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = {0};
  GetClassNameW(window, name, 255);
  return utf::Utf8FromWide(name);
}

// Remembers a place before it is sent to the server. The ninth entry pushes out the oldest.
void RequestPlace(Shown& shown, const Geometry& place) {
  shown.requested.push_back(place);
  if (shown.requested.size() > kRememberedPlacements) shown.requested.pop_front();
}

// Grows dirty to cover both rectangles: {10,10,20,20} and {30,5,40,15} give {10,5,40,20}. An empty
// one is replaced rather than joined, or its zeros would stretch the result to the top left
// corner.
void MarkDirty(Shown& shown, const RECT& rect) {
  if (IsRectEmpty(&shown.dirty)) {
    shown.dirty = rect;
  } else {
    shown.dirty.left = std::min(shown.dirty.left, rect.left);
    shown.dirty.top = std::min(shown.dirty.top, rect.top);
    shown.dirty.right = std::max(shown.dirty.right, rect.right);
    shown.dirty.bottom = std::max(shown.dirty.bottom, rect.bottom);
  }
}

// Under the lock.
void PostPresent(HWND window, Shown& shown) {
  if (shown.presentPosted) return;
  // If the post fails the flag stays false, so the next invalidation tries again.
  shown.presentPosted = PostMessageW(window, kDisplayMessage, kPresent, 0) != FALSE;
}

// Under the lock: the rectangle of the frame to the X window.
void PutFrame(State& s, Shown& shown, RECT part) {
  if (!shown.xid || shown.frame.empty()) return;
  // Clipped to the frame, because an Expose can name an area the frame does not cover yet, for
  // instance just after the window grew.
  part.left = std::max<LONG>(part.left, 0);
  part.top = std::max<LONG>(part.top, 0);
  part.right = std::min<LONG>(part.right, shown.frameWidth);
  part.bottom = std::min<LONG>(part.bottom, shown.frameHeight);
  if (part.right <= part.left || part.bottom <= part.top) return;
  // The image borrows the frame's memory instead of copying it: 32 bits per pixel and frameWidth *
  // 4 bytes per row, the layout in which Present stores the pixels.
  XImage* image = XCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0,
                               reinterpret_cast<char*>(shown.frame.data()), static_cast<unsigned>(shown.frameWidth),
                               static_cast<unsigned>(shown.frameHeight), 32, shown.frameWidth * 4);
  if (!image) return;
  XPutImage(s.display, shown.xid, s.gc, image, part.left, part.top, part.left, part.top,
            static_cast<unsigned>(part.right - part.left), static_cast<unsigned>(part.bottom - part.top));
  image->data = nullptr;  // the frame is ours
  XDestroyImage(image);
}

// Makes each cursor once and keeps it under its resource number. Numbers without a case, 32512
// among them, get the arrow. Call it under the lock.
Cursor CursorOf(State& s, unsigned resource) {
  auto it = s.cursors.find(resource);
  if (it != s.cursors.end()) return it->second;
  unsigned shape = XC_left_ptr;
  switch (resource) {
    case 32513: shape = XC_xterm; break;               // IDC_IBEAM
    case 32514: shape = XC_watch; break;               // IDC_WAIT
    case 32515: shape = XC_crosshair; break;           // IDC_CROSS
    case 32642: case 32643: shape = XC_sizing; break;  // IDC_SIZENWSE, IDC_SIZENESW
    case 32644: shape = XC_sb_h_double_arrow; break;   // IDC_SIZEWE
    case 32645: shape = XC_sb_v_double_arrow; break;   // IDC_SIZENS
    case 32646: shape = XC_fleur; break;               // IDC_SIZEALL
    case 32648: shape = XC_X_cursor; break;            // IDC_NO
    case 32649: shape = XC_hand2; break;               // IDC_HAND
    case 32650: shape = XC_watch; break;               // IDC_APPSTARTING
    default: break;
  }
  Cursor cursor = XCreateFontCursor(s.display, shape);
  s.cursors[resource] = cursor;
  return cursor;
}

// Under the lock: the X window of a shown top-level window.
void CreateXWindow(State& s, HWND window, Shown& shown) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // Menus, tips and notices are placed by the program and stay where it put them; windows with
  // a caption are the window manager's to place, raise and decorate.
  shown.overrideRedirect = (style & WS_POPUP) && !(style & WS_CAPTION) && ((exStyle & WS_EX_TOOLWINDOW) || GetParent(window));
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(s.display, DefaultScreen(s.display));
  // Keeps the old picture at the top left when the size changes; otherwise the server would drop
  // it and show the background until the next frame.
  attributes.bit_gravity = NorthWestGravity;
  attributes.override_redirect = shown.overrideRedirect ? True : False;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          KeyReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;
  shown.xid = XCreateWindow(s.display, s.root, shown.place.x, shown.place.y, static_cast<unsigned>(shown.place.width),
                            static_cast<unsigned>(shown.place.height), 0, s.depth, InputOutput, s.visual,
                            CWBackPixel | CWBitGravity | CWOverrideRedirect | CWEventMask, &attributes);
  if (!shown.xid) return;
  // Handle finds the window through this entry. The lock is still held, so the reader cannot meet
  // an event of the new window before it is there.
  s.byXid[shown.xid] = window;
  // The creation place counts as a request too, so a ConfigureNotify that repeats it is not taken
  // for a move by the person.
  RequestPlace(shown, shown.place);

  const std::string className = ClassOf(window);
  XClassHint classHint{const_cast<char*>(className.c_str()), const_cast<char*>(className.c_str())};
  XSetClassHint(s.display, shown.xid, &classHint);
  const std::string title = TitleOf(window);
  XStoreName(s.display, shown.xid, title.c_str());
  // XStoreName sets the old title property, which has no UTF-8 of its own; window managers that
  // know _NET_WM_NAME read the title from here.
  XChangeProperty(s.display, shown.xid, s.netWmName, s.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  // With this protocol the close button arrives as a ClientMessage, which Handle turns into
  // SC_CLOSE. Without it a window manager may cut the whole connection instead.
  XSetWMProtocols(s.display, shown.xid, &s.wmDelete, 1);
  // Xlib reads format 32 properties as an array of long, even where long has 64 bits, so a 32-bit
  // variable would not do here or for motif below.
  long pid = static_cast<long>(getpid());
  XChangeProperty(s.display, shown.xid, s.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSizeHints hints{};
  // The US flags present the place as the user's choice, which window managers usually respect
  // instead of choosing their own.
  hints.flags = USPosition | USSize | PPosition | PSize;
  hints.x = shown.place.x;
  hints.y = shown.place.y;
  hints.width = shown.place.width;
  hints.height = shown.place.height;
  XSetWMNormalHints(s.display, shown.xid, &hints);
  if (!(style & WS_CAPTION)) {
    // The skin draws the caption of a window without one of the system's.
    long motif[5] = {2 /* decorations given */, 0, 0, 0, 0};
    XChangeProperty(s.display, shown.xid, s.motifHints, s.motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
  }
  // Ties a dialog to its owner so that the window manager keeps it above. It is done only here, so
  // the owner must already have its X window.
  HWND owner = GetWindow(window, GW_OWNER);
  if (Shown* ownerShown = owner ? Find(s, owner) : nullptr; ownerShown && ownerShown->xid) {
    XSetTransientForHint(s.display, shown.xid, ownerShown->xid);
  }
  XDefineCursor(s.display, shown.xid, CursorOf(s, 32512));
}

// Under the lock.
void MapXWindow(State& s, HWND window, Shown& shown) {
  if (!shown.xid) CreateXWindow(s, window, shown);
  // A second show of a mapped window must stop here: it would bring no MapNotify, and mapsExpected
  // would stay too high.
  if (!shown.xid || shown.mapped) return;
  ++shown.mapsExpected;
  XMapRaised(s.display, shown.xid);
  shown.mapped = true;
  MarkDirty(shown, RECT{0, 0, shown.place.width, shown.place.height});
  PostPresent(window, shown);
}

// Leaves the record in s.windows to the caller. The pointer and focus fields are cleared as well,
// or OnCursor would set a cursor on a window that is gone.
void DestroyXWindow(State& s, Shown& shown) {
  if (!shown.xid) return;
  s.byXid.erase(shown.xid);
  if (s.pointerWindow == shown.xid) s.pointerWindow = 0;
  if (s.focusWindow == shown.xid) s.focusWindow = 0;
  XDestroyWindow(s.display, shown.xid);
  shown.xid = 0;
}

WPARAM KeysOf(unsigned state) {
  WPARAM keys = 0;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button2Mask) keys |= MK_MBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  return keys;
}

LPARAM PointOf(int x, int y) {
  // The WORD casts keep negative coordinates as 16-bit two's complement, and the DWORD cast stops
  // sign extension into the upper half: (-1, 5) becomes 0x0005FFFF.
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// Puts four signed 16-bit numbers into one 64-bit LPARAM, x lowest. For x -10, y 20, width 300 and
// height 200 the result is 0x00C8012C0014FFF6. Each part has to lie between -32768 and 32767 to
// come back unchanged.
LPARAM PackPlace(const Geometry& g) {
  auto part = [](int v, int shift) { return static_cast<uint64_t>(static_cast<uint16_t>(v)) << shift; };
  return static_cast<LPARAM>(part(g.x, 0) | part(g.y, 16) | part(g.width, 32) | part(g.height, 48));
}

Geometry UnpackPlace(LPARAM packed) {
  auto v = static_cast<uint64_t>(packed);
  // The int16_t step restores the sign: 0xFFF6 comes back as -10, not 65526.
  auto part = [&](int shift) { return static_cast<int>(static_cast<int16_t>((v >> shift) & 0xFFFF)); };
  return Geometry{part(0), part(16), part(32), part(48)};
}

bool ClassHasDoubleClicks(HWND window) { return (GetClassLongPtrW(window, GCL_STYLE) & CS_DBLCLKS) != 0; }

void OnButton(State&, HWND window, Shown& shown, const XButtonEvent& e, bool press) {
  // X reports each notch of the wheel as a press and a release of button 4 or 5. Only the press
  // counts, or every notch would scroll twice. The position is in screen coordinates, as
  // WM_MOUSEWHEEL has it.
  if (e.button == Button4 || e.button == Button5) {
    if (!press) return;
    const short delta = e.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
    PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(KeysOf(e.state), static_cast<WORD>(delta)),
                 PointOf(e.x_root, e.y_root));
    return;
  }
  UINT down = 0, up = 0, dbl = 0;
  WPARAM button = 0;
  switch (e.button) {
    case Button1: down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, dbl = WM_LBUTTONDBLCLK, button = MK_LBUTTON; break;
    case Button2: down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, dbl = 0, button = MK_MBUTTON; break;
    case Button3: down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, dbl = WM_RBUTTONDBLCLK, button = MK_RBUTTON; break;
    default: return;
  }
  WPARAM keys = KeysOf(e.state);
  // X gives the state from before the event, while the message must tell the state after it. A
  // left press with nothing held arrives with state 0 and leaves with MK_LBUTTON; its release
  // arrives with the button still set and loses it here.
  keys = press ? (keys | button) : (keys & ~button);
  UINT message = press ? down : up;
  if (press) {
    // With a first press at time 1000, a second at 1500 is still in time and one at 1501 is not.
    // Button and position must match too.
    const bool again = shown.lastButton == e.button && e.time - shown.lastPress <= kDoubleClickMs &&
                       std::abs(e.x - shown.lastPressX) <= kDoubleClickDistance &&
                       std::abs(e.y - shown.lastPressY) <= kDoubleClickDistance;
    // The middle button has dbl 0, so its second press stays a plain WM_MBUTTONDOWN, as do all
    // presses in classes without CS_DBLCLKS.
    if (again && dbl && ClassHasDoubleClicks(window)) {
      message = dbl;
      shown.lastButton = 0;  // a third press starts again
    } else {
      shown.lastButton = e.button;
      shown.lastPress = e.time;
      shown.lastPressX = e.x;
      shown.lastPressY = e.y;
    }
  }
  PostMessageW(window, message, keys, PointOf(e.x, e.y));
}

void OnKey(HWND window, XKeyEvent& e, bool press) {
  // Index 0 is the keysym without Shift, so "a" and "A" give the same virtual key; Shift takes
  // effect later, through the key state given to ToUnicodeEx.
  const UINT vk = VirtualKeyOfKeysym(XLookupKeysym(&e, 0));
  if (!vk) return;
  // X keycodes lie 8 above the keyboard's scan codes: keycode 38, the A key of a US keyboard,
  // gives scan code 30.
  const UINT scan = e.keycode >= 8 ? (e.keycode - 8) & 0xFF : 0;
  LPARAM flags = static_cast<LPARAM>(1 | (scan << 16));
  // Bits 30 and 31 mark a release: the key was down before and is now going up. The low word is
  // the repeat count of 1, and the scan code starts at bit 16.
  if (!press) flags |= static_cast<LPARAM>(0xC0000000u);
  PostMessageW(window, press ? WM_KEYDOWN : WM_KEYUP, vk, flags);
  if (!press) return;
  // Built from the modifiers the event carries, not from the present state of the keyboard, which
  // may have changed since. 0x80 means held down, 0x01 means switched on.
  BYTE state[256] = {0};
  if (e.state & ShiftMask) state[VK_SHIFT] = 0x80;
  if (e.state & ControlMask) state[VK_CONTROL] = 0x80;
  if (e.state & Mod1Mask) state[VK_MENU] = 0x80;
  if (e.state & Mod5Mask) state[VK_CONTROL] = state[VK_MENU] = 0x80;  // AltGr
  if (e.state & LockMask) state[VK_CAPITAL] = 0x01;
  wchar_t chars[8] = {0};
  int count = ToUnicodeEx(vk, scan, state, chars, 8, 0, GetKeyboardLayout(0));
  // The keys whose character the message loop's translation adds, not the layout.
  if (count == 0) {
    switch (vk) {
      case VK_BACK: chars[0] = L'\b', count = 1; break;
      case VK_TAB: chars[0] = L'\t', count = 1; break;
      case VK_RETURN: chars[0] = L'\r', count = 1; break;
      case VK_ESCAPE: chars[0] = 0x1B, count = 1; break;
      default: break;
    }
  }
  // A negative count, which ToUnicodeEx gives for a dead key, posts nothing. A character outside
  // the basic plane goes out as two messages, one for each UTF-16 unit.
  for (int i = 0; i < count; ++i) PostMessageW(window, WM_CHAR, static_cast<WPARAM>(chars[i]), flags);
}

// Under the lock: one event of the display.
void Handle(State& s, XEvent& event) {
  // Events can still be queued for a window that DestroyXWindow has removed; they find no entry in
  // byXid and are dropped.
  HWND window = WindowOfXid(s, event.xany.window);
  Shown* shown = window ? Find(s, window) : nullptr;
  if (!shown) return;
  switch (event.type) {
    case Expose:
      PutFrame(s, *shown,
               RECT{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                    event.xexpose.y + event.xexpose.height});
      break;
    case MotionNotify: {
      // Only the latest place of a run of moves matters.
      while (XCheckTypedWindowEvent(s.display, shown->xid, MotionNotify, &event)) {
      }
      // Each match in the loop above overwrote event, so it now holds the newest move of this
      // window.
      SetCursorPos(event.xmotion.x_root, event.xmotion.y_root);
      PostMessageW(window, WM_MOUSEMOVE, KeysOf(event.xmotion.state), PointOf(event.xmotion.x, event.xmotion.y));
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      SetCursorPos(event.xbutton.x_root, event.xbutton.y_root);
      OnButton(s, window, *shown, event.xbutton, event.type == ButtonPress);
      break;
    case KeyPress:
    case KeyRelease:
      OnKey(window, event.xkey, event.type == KeyPress);
      break;
    case EnterNotify:
      s.pointerWindow = shown->xid;
      // OnCursor changes only the window under the pointer, so a cursor chosen while the pointer
      // was elsewhere is put on here.
      XDefineCursor(s.display, shown->xid, CursorOf(s, s.cursorResource ? s.cursorResource : 32512));
      break;
    case LeaveNotify:
      if (s.pointerWindow == shown->xid) s.pointerWindow = 0;
      break;
    case FocusIn:
      // These two details tell of focus that follows the pointer or moves within the window's own
      // children; the window itself neither gained nor lost it.
      if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
      s.focusWindow = shown->xid;
      PostMessageW(window, kDisplayMessage, kActivate, 0);
      break;
    case FocusOut:
      if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
      if (s.focusWindow == shown->xid) s.focusWindow = 0;
      PostMessageW(window, kDisplayMessage, kDeactivate, 0);
      break;
    case ConfigureNotify: {
      if (shown->overrideRedirect) break;  // nobody but the program places these
      Geometry now{event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height};
      // A synthetic event, which the window manager sends after a move, already holds root
      // coordinates and must not be translated.
      if (!event.xconfigure.send_event) {
        // A real event of a reparented window is relative to the manager's frame.
        Window child = 0;
        XTranslateCoordinates(s.display, shown->xid, s.root, 0, 0, &now.x, &now.y, &child);
      }
      if (now == shown->place) break;
      // If the program moves a window to B and then to C, the echo of B arrives while place is C.
      // Without this list it would look like a move by the person and put the window back at B.
      if (std::find(shown->requested.begin(), shown->requested.end(), now) != shown->requested.end()) break;
      shown->place = now;
      // The move itself has to run on the window's thread. As place is already updated, OnPlace
      // finds nothing new when the window gets there and sends no request back.
      PostMessageW(window, kDisplayMessage, kPlace, PackPlace(now));
      break;
    }
    case ClientMessage:
      // This is a wish to close, not the end of the window: the program gets SC_CLOSE and decides.
      if (event.xclient.message_type == s.wmProtocols && static_cast<Atom>(event.xclient.data.l[0]) == s.wmDelete) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case UnmapNotify:
      // Events of our own requests can come after a newer request: what was asked stays.
      shown->viewable = false;
      if (shown->unmapsExpected > 0) {
        --shown->unmapsExpected;
      } else if (!shown->iconic) {
        // The window manager took it off the screen: it was minimised there.
        shown->mapped = false;
        shown->iconic = true;
        // iconic is already set, so OnMinimise returns at once and does not ask the server again.
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      }
      break;
    case MapNotify:
      if (shown->mapsExpected > 0) {
        --shown->mapsExpected;
        // Viewable unless an unmap asked since is still on its way.
        shown->viewable = shown->mapped && shown->unmapsExpected == 0;
        // A menu or tip does not take the focus from its owner merely by appearing; it gets it
        // only if OnForeground asked for it. Ordinary windows get it each time they are mapped by
        // us.
        if (shown->viewable && (!shown->overrideRedirect || shown->focusWhenViewable) && !shown->iconic) {
          XSetInputFocus(s.display, shown->xid, RevertToParent, CurrentTime);
        }
        shown->focusWhenViewable = false;
      } else if (shown->iconic) {
        // The person brought the window back through the window manager. With iconic cleared
        // first, OnRestore has nothing left to do when SC_RESTORE is carried out.
        shown->mapped = shown->viewable = true;
        shown->iconic = false;
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      }
      break;
    default:
      break;
  }
}

void ReadEvents() {
  State& s = S();
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(s.lock);
      // XPending fetches what the socket holds without waiting, so XNextEvent does not block while
      // the lock is held. g_active is read again each time because a lost connection clears it
      // inside these calls.
      while (g_active && XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        Handle(s, event);
      }
      // Sends what the handlers asked for, such as focus or a cursor, before the thread goes to
      // sleep in poll.
      XFlush(s.display);
    }
    if (!g_active) return;
    pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wake[0], POLLIN, 0}};
    // A signal can interrupt the wait; the loop then simply starts over.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      OnDisplayLost(s.display, nullptr);
      return;
    }
    if (fds[1].revents & POLLIN) {
      char bytes[64];
      // The pipe does not block, so this ends when it is empty, and any number of wake-ups cost
      // one round.
      while (read(s.wake[0], bytes, sizeof(bytes)) > 0) {
      }
    }
  }
}

bool Open() {
  // Makes threads that ask at the same time wait for one attempt; the later ones then find
  // g_active or g_failed set. It is taken before s.lock.
  std::lock_guard<std::mutex> openGuard(g_openLock);
  if (g_active) return true;
  if (g_failed) return false;
  const char* name = std::getenv("DISPLAY");
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.display = XOpenDisplay(name);
  if (!s.display) {
    Log(std::string("cannot open display ") + (name ? name : ""));
    g_failed = true;
    return false;
  }
  XSetErrorHandler(&IgnoreXError);
  XSetIOErrorHandler(&OnDisplayIOError);
  XSetIOErrorExitHandler(s.display, &OnDisplayLost, nullptr);
  const int screen = DefaultScreen(s.display);
  s.root = RootWindow(s.display, screen);
  s.visual = DefaultVisual(s.display, screen);
  s.depth = DefaultDepth(s.display, screen);
  // Frames hold 4 bytes per pixel and reach the server without conversion, which does not fit the
  // other depths.
  if (s.depth != 24 && s.depth != 32) {
    Log("the display has depth " + std::to_string(s.depth) + "; windows need a true-colour depth of 24");
    XCloseDisplay(s.display);
    s.display = nullptr;
    g_failed = true;
    return false;
  }
  s.width = DisplayWidth(s.display, screen);
  s.height = DisplayHeight(s.display, screen);
  s.gc = DefaultGC(s.display, screen);
  s.wmProtocols = XInternAtom(s.display, "WM_PROTOCOLS", False);
  s.wmDelete = XInternAtom(s.display, "WM_DELETE_WINDOW", False);
  s.netWmName = XInternAtom(s.display, "_NET_WM_NAME", False);
  s.utf8String = XInternAtom(s.display, "UTF8_STRING", False);
  s.motifHints = XInternAtom(s.display, "_MOTIF_WM_HINTS", False);
  s.netWmPid = XInternAtom(s.display, "_NET_WM_PID", False);
  // Without O_NONBLOCK a full pipe would hold up Wake, and the reader would hang while draining an
  // empty one.
  if (pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    Log("no wake-up pipe for the display reader");
    XCloseDisplay(s.display);
    s.display = nullptr;
    g_failed = true;
    return false;
  }
  // Programs started by this process must not inherit the connection, or it would stay open after
  // this process ended.
  fcntl(ConnectionNumber(s.display), F_SETFD, FD_CLOEXEC);
  // The reader first waits for s.lock, which is held until this function returns. It therefore
  // sees g_active already true; otherwise it would stop at once.
  std::thread(&ReadEvents).detach();
  g_active = true;
  return true;
}

bool Wanted() {
  const char* enable = std::getenv(kEnableVariable);
  const char* name = std::getenv("DISPLAY");
  return enable && std::strcmp(enable, "1") == 0 && name && *name;
}

// The whole client area of a plain window, from its device context.
bool DeviceContextPixels(HWND window, int* width, int* height, std::vector<uint32_t>* pixels) {
  HDC dc = GetDC(window);
  if (!dc) return false;
  // GetDIBits may write a colour table or masks behind the header, so there must be room for them.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  BITMAPINFO* bmi = reinterpret_cast<BITMAPINFO*>(&info);
  HBITMAP surface = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  // Without a buffer GetDIBits only fills in the header, which gives the size of the surface; the
  // second call fetches the pixels.
  bool ok = surface && GetDIBits(dc, surface, 0, 0, nullptr, bmi, DIB_RGB_COLORS) && info.header.biWidth > 0;
  if (ok) {
    *width = info.header.biWidth;
    *height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    // A negative height asks for the top row first, the order that frames and XPutImage use.
    info.header.biHeight = -*height;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_RGB;
    pixels->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
    ok = GetDIBits(dc, surface, 0, static_cast<UINT>(*height), pixels->data(), bmi, DIB_RGB_COLORS) > 0;
  }
  ReleaseDC(window, dc);
  return ok;
}

// The smallest rectangle that holds every pixel that differs between two frames of one size.
RECT ChangedPart(const std::vector<uint32_t>& now, const std::vector<uint32_t>& before, int width, int height) {
  // Starts inside out so that the first differing row sets every side; if none differs, right
  // stays 0 and the result is empty. In a frame 4 wide, differences at (1,0) and (3,2) give
  // {1,0,4,3}. Both frames need at least width x height pixels.
  RECT part{width, height, 0, 0};
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width);
    if (std::memcmp(&now[at], &before[at], rowBytes) == 0) continue;
    part.top = std::min<LONG>(part.top, row);
    // Rows are visited from the top down, so the last differing one decides the exclusive bottom
    // edge.
    part.bottom = row + 1;
    int left = 0, right = width;
    while (left < width && now[at + static_cast<size_t>(left)] == before[at + static_cast<size_t>(left)]) ++left;
    while (right > left && now[at + static_cast<size_t>(right - 1)] == before[at + static_cast<size_t>(right - 1)]) --right;
    part.left = std::min<LONG>(part.left, left);
    part.right = std::max<LONG>(part.right, right);
  }
  return part.right > part.left ? part : RECT{0, 0, 0, 0};
}

// On the window's thread: draws it and puts what changed on the display.
void Present(HWND window) {
  if (!g_active) return;
  State& s = S();
  WindowPainter* painter = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    if (!shown) return;
    // The message has arrived, so a later invalidation has to post a new one.
    shown->presentPosted = false;
    if (!shown->xid || !shown->mapped || IsRectEmpty(&shown->dirty)) return;
    painter = s.painter;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // Drawn without the lock. The mutex is not recursive, so drawing code that came back to
  // OnInvalidate or another function here would block itself for good.
  bool drawn = painter ? painter->PaintWindow(window, &width, &height, &pixels)
                       : DeviceContextPixels(window, &width, &height, &pixels);
  if (!drawn || width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    std::lock_guard<std::mutex> guard(s.lock);
    // Nothing came out of the drawing: the old frame stays, and the next invalidation starts from
    // an empty rectangle.
    if (Shown* shown = Find(s, window)) shown->dirty = RECT{0, 0, 0, 0};
    return;
  }
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Looked up again, since the record may have been erased while the lock was free.
    Shown* shown = Find(s, window);
    if (!shown || !g_active) return;
    const bool resized = shown->frameWidth != width || shown->frameHeight != height;
    // The window was drawn again where it was invalidated; what goes to the screen is what now
    // differs from the frame already there (a control that moved changed its old place too, and
    // an unchanged window sends nothing). The screen's own losses come back as Expose events.
    RECT part = resized ? RECT{0, 0, width, height} : ChangedPart(pixels, shown->frame, width, height);
    // Has to come before PutFrame, which sends from shown->frame. A new size sends everything,
    // because frames of different sizes cannot be compared.
    shown->frame = std::move(pixels);
    shown->frameWidth = width;
    shown->frameHeight = height;
    PutFrame(s, *shown, part);
    shown->dirty = RECT{0, 0, 0, 0};
    XFlush(s.display);
  }
  Wake();
}

void Activate(HWND window) {
  SetForegroundWindow(window);
  SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
  HWND focus = GetFocus();
  // A child that already has the focus keeps it, so a text field does not lose its caret when its
  // window is activated again.
  if (!focus || GetAncestor(focus, GA_ROOT) != window) SetFocus(window);
}

void Deactivate(HWND window) {
  SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
  HWND focus = GetFocus();
  // Gives up the focus only if it is in this window; another window of the program may have taken
  // it already.
  if (focus && GetAncestor(focus, GA_ROOT) == window) SetFocus(nullptr);
}

void Place(HWND window, const Geometry& place) {
  if (PlaceOf(window) == place || place.width <= 0 || place.height <= 0) return;
  MoveWindow(window, place.x, place.y, place.width, place.height, TRUE);
  // Handle recorded this place before posting it, so OnPlace sees no change and asks for no
  // drawing. That is done here for the whole client area.
  OnInvalidate(window, nullptr);
}

// The deepest shown child of window under the point (in window's client coordinates, made the
// child's on return).
HWND ChildAt(HWND window, POINT* point) {
  // Goes down one level per round, at most 64. Child rectangles are taken as relative to the
  // parent, so a point (15,25) in a child at (10,20) becomes (5,5) for the next round.
  for (int depth = 0; depth < 64; ++depth) {
    struct Search {
      HWND parent;
      POINT point;
      HWND found = nullptr;
    } search{window, *point};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          // EnumChildWindows also visits grandchildren, whose rectangles are relative to another
          // parent than the point is, so they wait for their own round.
          if (GetParent(child) != s->parent || !IsWindowVisible(child)) return TRUE;
          RECT r{0, 0, 0, 0};
          GetWindowRect(child, &r);
          if (!PtInRect(&r, s->point)) return TRUE;
          s->found = child;  // the last one is on top
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) return window;
    RECT r{0, 0, 0, 0};
    GetWindowRect(search.found, &r);
    point->x -= r.left;
    point->y -= r.top;
    window = search.found;
  }
  return window;
}

// The offset of a window's client area in its top-level window's.
POINT OffsetInRoot(HWND window) {
  // Adds up the positions of the window and its parents: a button at (10,20) in a panel at (5,5)
  // gives (15,25). It stops at the top-level window, whose rectangle is its place on the screen
  // and must not be added.
  POINT offset{0, 0};
  for (int depth = 0; depth < 64 && window; ++depth) {
    if (!(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_CHILD)) break;
    RECT r{0, 0, 0, 0};
    GetWindowRect(window, &r);
    offset.x += r.left;
    offset.y += r.top;
    window = GetParent(window);
  }
  return offset;
}

bool IsMouseMessage(UINT message) {
  // The range ends before WM_MBUTTONDBLCLK, which OnButton does not post.
  return (message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP) || message == WM_MOUSEWHEEL;
}

}  // namespace

// The painter is not owned here, and null goes back to reading the device context. Present uses
// the pointer after releasing the lock, so a painter must outlive any drawing under way when it is
// replaced.
void SetWindowPainter(WindowPainter* painter) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.painter = painter;
}

// May open the connection. OnShow and ScreenSize go through it, while the other hooks test
// g_active and do nothing until a connection exists.
bool Active() {
  if (g_active) return true;
  if (g_failed || !Wanted()) return false;
  return Open();
}

unsigned long XWindowOf(HWND window) {
  if (!g_active) return 0;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  Shown* shown = Find(s, window);
  return shown ? shown->xid : 0;
}

void WaitForDisplay() {
  if (!g_active) return;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // Returns once the server has worked through all requests so far. False keeps the events that
  // came in, but the reader may not have handled them yet.
  XSync(s.display, False);
}

bool ScreenSize(int* width, int* height) {
  if (!Active()) return false;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  *width = s.width;
  *height = s.height;
  return true;
}

void OnShow(HWND window) {
  if (!Active() || !IsTopLevel(window) || !IsWindowVisible(window)) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown& shown = s.windows[window];
    // Set before MapXWindow, which creates the X window at this place, and before the iconic test,
    // so that a later OnRestore has the current place.
    shown.place = PlaceOf(window);
    if (shown.iconic) return;
    // X refuses windows without width or height. Such a window is only recorded here, and OnPlace
    // maps it when it gets a size.
    if (shown.place.width > 0 && shown.place.height > 0) MapXWindow(s, window, shown);
    XFlush(s.display);
  }
  Wake();
}

void OnHide(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    if (!shown || !shown->xid || !shown->mapped) return;
    // Counted under the same lock as the request, so that Handle does not take the coming
    // UnmapNotify for a minimise by the window manager.
    ++shown->unmapsExpected;
    XUnmapWindow(s.display, shown->xid);
    shown->mapped = false;
    shown->viewable = false;
    XFlush(s.display);
  }
  Wake();
}

void OnPlace(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    if (!shown) return;
    const Geometry now = PlaceOf(window);
    // An unchanged place is the usual echo of a move made on the display. A record without an X
    // window goes on, since this may be its chance to get one.
    if (now == shown->place && shown->xid) return;
    const bool resized = now.width != shown->place.width || now.height != shown->place.height;
    shown->place = now;
    if (now.width <= 0 || now.height <= 0) return;
    if (!shown->xid) {
      if (IsWindowVisible(window) && !shown->iconic) MapXWindow(s, window, *shown);
    } else {
      RequestPlace(*shown, now);
      XMoveResizeWindow(s.display, shown->xid, now.x, now.y, static_cast<unsigned>(now.width),
                        static_cast<unsigned>(now.height));
      // A mere move needs no drawing, as the server carries the contents along.
      if (resized) {
        MarkDirty(*shown, RECT{0, 0, now.width, now.height});
        PostPresent(window, *shown);
      }
    }
    XFlush(s.display);
  }
  Wake();
}

void OnTitle(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    // A window without an X window loses nothing: CreateXWindow reads the title itself.
    if (!shown || !shown->xid) return;
    const std::string title = TitleOf(window);
    XStoreName(s.display, shown->xid, title.c_str());
    XChangeProperty(s.display, shown->xid, s.netWmName, s.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(s.display);
  }
  Wake();
}

void OnGone(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    if (!shown) return;
    DestroyXWindow(s, *shown);
    s.windows.erase(window);
    XFlush(s.display);
  }
  Wake();
}

void OnInvalidate(HWND window, const RECT* rect) {
  if (!g_active || !window) return;
  // Only top-level windows have an X window, so a child's area is moved into the root's
  // coordinates and marked there.
  HWND root = GetAncestor(window, GA_ROOT);
  if (!root) return;
  RECT area{0, 0, 0, 0};
  // The given rectangle is in the window's own client coordinates; null stands for its whole
  // client area.
  if (rect) {
    const POINT offset = OffsetInRoot(window);
    area = *rect;
    OffsetRect(&area, offset.x, offset.y);
  } else if (root != window) {
    GetClientRect(window, &area);
    const POINT offset = OffsetInRoot(window);
    OffsetRect(&area, offset.x, offset.y);
  } else {
    GetClientRect(window, &area);
  }
  if (IsRectEmpty(&area)) return;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  Shown* shown = Find(s, root);
  if (!shown || !shown->xid) return;
  MarkDirty(*shown, area);
  PostPresent(root, *shown);
}

void OnMinimise(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    if (!shown || shown->iconic) return;
    shown->iconic = true;
    if (shown->xid && shown->mapped) {
      // Counted once although two requests follow: unmapping a window that is already unmapped
      // brings no second event.
      ++shown->unmapsExpected;
      XIconifyWindow(s.display, shown->xid, DefaultScreen(s.display));
      // Without a window manager nobody takes it off the screen but us.
      XUnmapWindow(s.display, shown->xid);
      shown->mapped = false;
      shown->viewable = false;
    }
    XFlush(s.display);
  }
  Wake();
}

void OnRestore(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    // Also ends here when the window manager did the restoring, since Handle has cleared iconic by
    // then.
    if (!shown || !shown->iconic) return;
    shown->iconic = false;
    if (IsWindowVisible(window)) MapXWindow(s, window, *shown);
    XFlush(s.display);
  }
  Wake();
}

void OnForeground(HWND window) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, window);
    if (!shown || !shown->xid) return;
    XRaiseWindow(s.display, shown->xid);
    // Focus goes only to a window the server shows; one on its way gets it when it is there.
    if (!shown->viewable) {
      // A window that is not even mapped gets no pending focus, or a later map would take the
      // focus unexpectedly.
      shown->focusWhenViewable = shown->mapped;
    } else if (s.focusWindow != shown->xid) {
      XSetInputFocus(s.display, shown->xid, RevertToParent, CurrentTime);
    }
    XFlush(s.display);
  }
  Wake();
}

void OnCursor(unsigned resource) {
  if (!g_active) return;
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Intercept may set a cursor on every mouse move; an unchanged one costs no request.
    if (resource == s.cursorResource) return;
    s.cursorResource = resource;
    if (!s.pointerWindow) return;
    XDefineCursor(s.display, s.pointerWindow, CursorOf(s, resource ? resource : 32512));
    XFlush(s.display);
  }
  Wake();
}

bool Intercept(MSG* msg, LRESULT* result) {
  // Tested before g_active, so that messages still queued when the display is lost are swallowed
  // here and do not reach the window procedure.
  if (msg->message == kDisplayMessage) {
    *result = 0;
    switch (msg->wParam) {
      case kPresent: Present(msg->hwnd); break;
      case kActivate: Activate(msg->hwnd); break;
      case kDeactivate: Deactivate(msg->hwnd); break;
      case kPlace: Place(msg->hwnd, UnpackPlace(msg->lParam)); break;
      default: break;
    }
    return true;
  }
  if (!g_active) return false;
  const bool mouse = IsMouseMessage(msg->message);
  const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR;
  if (!mouse && !key) return false;
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Shown* shown = Find(s, msg->hwnd);
    // Only input addressed to a top-level window on the display is aimed anew. Messages sent
    // straight to a child have no record here and pass unchanged.
    if (!shown || !shown->xid) return false;
  }
  const HWND root = msg->hwnd;
  if (key) {
    // Noted when the message is dispatched, not when the event arrives, so the key state keeps
    // pace with the messages the program has handled.
    if (msg->message != WM_CHAR) testscreen::SetKeyDown(static_cast<int>(msg->wParam), msg->message == WM_KEYDOWN);
    HWND focus = GetFocus();
    // The reader posts keys to the top-level window; they belong to the child with the focus, if
    // it is in the same window.
    if (focus && focus != root && GetAncestor(focus, GA_ROOT) == root) msg->hwnd = focus;
  } else {
    // The casts to short bring back negative coordinates, which occur while a captured mouse is
    // dragged left of or above the window.
    POINT point{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
    // The wheel position is in screen coordinates. It is converted only to find the child; the
    // message keeps its original lParam.
    if (msg->message == WM_MOUSEWHEEL) ScreenToClient(root, &point);
    HWND capture = GetCapture();
    HWND target = root;
    // A child that captured the mouse gets the input wherever the pointer is, in its own
    // coordinates. If the capture lies with the root or another window, the root gets it; only
    // without capture does the point decide.
    if (capture && capture != root && GetAncestor(capture, GA_ROOT) == root) {
      const POINT offset = OffsetInRoot(capture);
      point.x -= offset.x;
      point.y -= offset.y;
      target = capture;
    } else if (!capture) {
      target = ChildAt(root, &point);
    }
    msg->hwnd = target;
    if (msg->message != WM_MOUSEWHEEL) msg->lParam = PointOf(point.x, point.y);
    // The window is asked for its cursor first. If it answers zero, its class cursor is used, and
    // the arrow if it has none.
    if (msg->message == WM_MOUSEMOVE &&
        !SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE))) {
      auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrW(target, GCLP_HCURSOR));
      SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
    }
  }
  // What the input changed (a hovered button, a caret, typed text) is drawn again.
  OnInvalidate(root, nullptr);
  // False lets the normal dispatch go on, now with the window and coordinates chosen above.
  return false;
}

}  // namespace win32::xdisplay
