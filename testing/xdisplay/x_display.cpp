/*
 * Runs a full-screen X test window over two connections to one display. The first creates the
 * window and then belongs to the serving thread, which logs input and carries out the clipboard
 * exchange; the second serves the caller's drawing and reading back of the screen. Callers leave
 * clipboard wishes as flags and text under a mutex, and the thread turns them into X requests on
 * its next round. XScreen itself just forwards to State. Drawing needs a successful open first,
 * and close joins the thread before the connections go.
 */
#include "testing/xdisplay/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

struct XScreen::State {
  // Succeeds only once the serving thread has seen the window mapped, within 5 seconds. After a
  // failure the connections that did open stay until close, which copes with either being null.
  bool open(const std::string& displayName) {
    m_events = XOpenDisplay(displayName.c_str());
    m_draw = XOpenDisplay(displayName.c_str());
    if (!m_events || !m_draw) return false;
    int screen = DefaultScreen(m_events);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or framing the window, so window and screen coordinates
    // agree.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(m_events, screen);
    // StructureNotifyMask brings the MapNotify that open waits for; without it the wait would time
    // out.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | ExposureMask | PropertyChangeMask;
    m_window = XCreateWindow(m_events, RootWindow(m_events, screen), 0, 0, kScreenWidth, kScreenHeight, 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    Pixmap empty = XCreatePixmap(m_events, m_window, 1, 1, 1);
    XColor black{};
    Cursor invisible = XCreatePixmapCursor(m_events, empty, empty, &black, &black, 0, 0);
    XDefineCursor(m_events, m_window, invisible);
    // The root gets the same cursor, for wherever the window does not cover it.
    XDefineCursor(m_events, RootWindow(m_events, screen), invisible);
    // The server keeps what the cursor needs, so the pixmap can go at once.
    XFreePixmap(m_events, empty);
    m_clipboard = XInternAtom(m_events, "CLIPBOARD", False);
    m_utf8 = XInternAtom(m_events, "UTF8_STRING", False);
    m_targets = XInternAtom(m_events, "TARGETS", False);
    // The property on this window where a clipboard owner puts the text that was asked for.
    m_property = XInternAtom(m_events, "E2E_SELECTION", False);
    XMapRaised(m_events, m_window);
    // The window must exist on the server before the second connection uses its id, as the server
    // keeps no order between requests of different connections.
    XSync(m_events, False);
    m_thread = std::thread([this] { serve(); });
    return testing_support::WaitFor([&] { return m_mapped.load(); }, 5s);
  }
  // The thread has to end before its connection is closed. A second call, such as the destructor's
  // after an explicit close, finds nothing to join and null pointers.
  void close() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_draw) XCloseDisplay(m_draw);
    if (m_events) XCloseDisplay(m_events);
    m_draw = m_events = nullptr;
  }

  void fill(int x, int y, int w, int h, uint32_t rgb) {
    GC gc = XCreateGC(m_draw, m_window, 0, nullptr);
    XSetForeground(m_draw, gc, rgb);
    XFillRectangle(m_draw, m_window, gc, x, y, w, h);
    XFreeGC(m_draw, gc);
    // Waits until the server has carried out the drawing, so the pixels are in place on return.
    XSync(m_draw, False);
  }
  // The server moves the pixels itself: copy(0, 25, 320, 175, 0, 0) scrolls the picture up by 25
  // rows.
  void copy(int x, int y, int w, int h, int toX, int toY) {
    GC gc = XCreateGC(m_draw, m_window, 0, nullptr);
    XCopyArea(m_draw, m_window, m_window, gc, x, y, w, h, toX, toY);
    XFreeGC(m_draw, gc);
    XSync(m_draw, False);
  }
  // A picture with detail in it: bands, a gradient and small squares of many colours.
  void drawPattern(uint32_t seed) {
    // Eight bands of 25 rows fill the height of 200. The unsigned arithmetic wraps, so any seed
    // works; with seed 0, band 1 has the colour 40503, or 0x009E37.
    for (int i = 0; i < 8; ++i) fill(0, i * 25, kScreenWidth, 25, (seed * 2654435761u + i * 40503u) & 0xFFFFFF);
    GC gc = XCreateGC(m_draw, m_window, 0, nullptr);
    for (int x = 0; x < 128; ++x) {
      // Red climbs from 0 to 254 while green falls from 255 to 1; blue is the seed's low byte.
      XSetForeground(m_draw, gc, uint32_t(x * 2) << 16 | uint32_t(255 - x * 2) << 8 | (seed & 0xFF));
      XDrawLine(m_draw, m_window, gc, 100 + x, 60, 100 + x, 140);
    }
    for (int k = 0; k < 40; ++k) {
      XSetForeground(m_draw, gc, (seed + k) * 0x9E3779B1u & 0xFFFFFF);
      // The remainders keep every rectangle on the screen: k = 10 gives one of 8 by 8 at (70,
      // 170), and none reaches past x = 314 or y = 190.
      XFillRectangle(m_draw, m_window, gc, (k * 37) % 300, (k * 53) % 180, 7 + k % 9, 5 + k % 7);
    }
    XFreeGC(m_draw, gc);
    XSync(m_draw, False);
  }
  // The screen as 0x00RRGGBB pixels, rows top down.
  std::vector<uint32_t> screen() {
    // Reads the root window, so anything lying over this window is in the result too.
    XImage* image = XGetImage(m_draw, DefaultRootWindow(m_draw), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels(size_t(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) pixels[size_t(y) * kScreenWidth + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return pixels;
  }

  // Returns a copy of a log that grows and is not cleared; to see only new events, compare with an
  // earlier size.
  std::vector<InputEvent> inputEvents() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_input;
  }
  // Makes this window the clipboard's owner with the text.
  void ownClipboard(const std::string& text) {
    // Only notes the wish; the serving thread claims the clipboard a moment later, so ownership is
    // not yet certain on return.
    std::lock_guard<std::mutex> guard(m_lock);
    m_ownText = text;
    m_ownRequested = true;
  }
  // Asks the clipboard's owner for its text; "" until it has come.
  void requestClipboard() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_readRequested = true;
  }
  // An earlier text stays here until a new reply replaces it.
  std::string clipboardRead() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_readText;
  }
  // Counts the times the text was handed out; queries for the list of formats are not included.
  int ownerRequests() { return m_answered.load(); }

  void serve() {
    while (!m_stop.load()) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_ownRequested) {
          XSetSelectionOwner(m_events, m_clipboard, m_window, CurrentTime);
          m_ownRequested = false;
        }
        if (m_readRequested) {
          XConvertSelection(m_events, m_clipboard, m_utf8, m_property, m_window, CurrentTime);
          m_readRequested = false;
        }
      }
      XFlush(m_events);
      // XNextEvent blocks on an empty queue, so it is called only while events are pending;
      // otherwise the thread could miss m_stop and close would hang in join.
      while (XPending(m_events) > 0) {
        XEvent e;
        XNextEvent(m_events, &e);
        handle(e);
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  void handle(XEvent& e) {
    switch (e.type) {
      case MapNotify:
        // X refuses the focus to a window that is not viewable, so this waits for MapNotify. It
        // comes before m_mapped, which releases open.
        XSetInputFocus(m_events, m_window, RevertToParent, CurrentTime);
        m_mapped = true;
        break;
      case KeyPress:
      case KeyRelease: {
        std::lock_guard<std::mutex> guard(m_lock);
        // Index 0 is the key's unshifted symbol: a capital A is logged as a Shift key and then a
        // lower-case a.
        m_input.push_back({e.type, XLookupKeysym(&e.xkey, 0), 0, e.xkey.x, e.xkey.y});
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        std::lock_guard<std::mutex> guard(m_lock);
        m_input.push_back({e.type, 0, e.xbutton.button, e.xbutton.x, e.xbutton.y});
        break;
      }
      case MotionNotify: {
        std::lock_guard<std::mutex> guard(m_lock);
        m_input.push_back({e.type, 0, 0, e.xmotion.x, e.xmotion.y});
        break;
      }
      case SelectionRequest: answer(e.xselectionrequest); break;
      case SelectionNotify: {
        // None means that no owner delivered the text; what was read before stays.
        if (e.xselection.property == None) break;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB is read. True deletes the property once
        // it has been read to its end.
        XGetWindowProperty(m_events, m_window, m_property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        std::lock_guard<std::mutex> guard(m_lock);
        if (data) m_readText.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        break;
      }
      default: break;
    }
  }
  // The owner's half of a clipboard transfer: store the data on the requestor's window, then send
  // SelectionNotify. The order matters, because the requestor reads the property when the notice
  // arrives.
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Older clients may name no property; the convention is then to use the target's atom as the
    // property.
    reply.property = request.property != None ? request.property : request.target;
    std::string text;
    {
      // Copies the text so that the lock is not held during the X calls.
      std::lock_guard<std::mutex> guard(m_lock);
      text = m_ownText;
    }
    if (request.target == m_targets) {
      // Format 32 data is passed to Xlib as an array of longs, which is the size of Atom, even
      // where a long has 64 bits.
      Atom targets[] = {m_targets, m_utf8, XA_STRING};
      XChangeProperty(m_events, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), 3);
    } else if (request.target == m_utf8 || request.target == XA_STRING) {
      XChangeProperty(m_events, request.requestor, reply.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      ++m_answered;
    } else {
      // A reply without a property tells the requestor that this format is not available.
      reply.property = None;
    }
    XSendEvent(m_events, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(m_events);
  }

  // Used by open until the thread starts, then by the thread alone until close has joined it.
  Display* m_events = nullptr;
  Display* m_draw = nullptr;
  Window m_window = 0;
  Atom m_clipboard = 0, m_utf8 = 0, m_targets = 0, m_property = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_mapped{false};
  std::atomic<int> m_answered{0};
  // Guards the input log, both clipboard texts and the two request flags; the atomics above do
  // without it.
  std::mutex m_lock;
  std::vector<InputEvent> m_input;
  std::string m_ownText;
  bool m_ownRequested = false;
  bool m_readRequested = false;
  std::string m_readText;
};

XScreen::XScreen() : m(std::make_unique<State>()) {}
// Destroying a std::thread that is still joinable ends the program, so close must run before State
// goes.
XScreen::~XScreen() { m->close(); }
bool XScreen::open(const std::string& displayName) { return m->open(displayName); }
void XScreen::close() { m->close(); }
void XScreen::fill(int x, int y, int w, int h, uint32_t rgb) { m->fill(x, y, w, h, rgb); }
void XScreen::copy(int x, int y, int w, int h, int toX, int toY) { m->copy(x, y, w, h, toX, toY); }
void XScreen::drawPattern(uint32_t seed) { m->drawPattern(seed); }
std::vector<uint32_t> XScreen::screen() { return m->screen(); }
std::vector<InputEvent> XScreen::inputEvents() { return m->inputEvents(); }
void XScreen::ownClipboard(const std::string& text) { m->ownClipboard(text); }
void XScreen::requestClipboard() { m->requestClipboard(); }
std::string XScreen::clipboardRead() { return m->clipboardRead(); }
int XScreen::ownerRequests() { return m->ownerRequests(); }

}  // namespace e2e
