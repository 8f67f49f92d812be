/*
 * Acts on an X display the way a person would and looks at what is there. Pointer and keyboard
 * actions run xdotool through the shell; windows, pixels and the cursor are read over Xlib, with a
 * connection opened and closed within each call. The ids that windowsOfClass finds are what click,
 * geometry and askToClose take. Failure shows as false, 0 or an empty list.
 */
#include "testing/xdisplay/x_person.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>

namespace e2e {
namespace {

// Lets a unique_ptr close the connection on every return path.
struct DisplayCloser {
  void operator()(Display* display) const {
    if (display) XCloseDisplay(display);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr Open(const std::string& name) { return DisplayPtr(XOpenDisplay(name.c_str())); }

// Makes one shell word of any text. A quote inside ends the quoting, adds an escaped quote and
// starts again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool XPerson::xdotool(const std::vector<std::string>& args, std::string* output) const {
  // The assignment in front sets DISPLAY for this one command and leaves the process's own
  // environment alone.
  std::string command = "DISPLAY=" + Quoted(m_display) + " xdotool";
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[256];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  // The output has been read to its end by now, so the command cannot be stuck on a full pipe
  // while pclose waits for it.
  const int status = pclose(pipe);
  // Filled in on failure too, with xdotool's error text, as stderr is joined to stdout; left
  // untouched only if popen fails.
  if (output) *output = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The position is relative to the window. If the move fails, no click follows, so nothing is
// pressed at the old place. A count of 2 gives two clicks 50 ms apart.
bool XPerson::click(unsigned long window, int x, int y, int button, int count) const {
  return xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)}) &&
         xdotool({"click", "--repeat", std::to_string(count), "--delay", "50", std::to_string(button)});
}

bool XPerson::type(const std::string& text) const { return xdotool({"type", "--delay", "20", text}); }

bool XPerson::key(const std::string& keys) const { return xdotool({"key", keys}); }

// Looks at the root's direct children only. XQueryTree lists them from bottom to top, so the last
// match is the uppermost.
std::vector<unsigned long> XPerson::windowsOfClass(const std::string& className) const {
  std::vector<unsigned long> found;
  DisplayPtr display = Open(m_display);
  if (!display) return found;
  Window root = DefaultRootWindow(display.get()), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display.get(), root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), children[i], &attributes) || attributes.map_state != IsViewable) continue;
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(display.get(), children[i], &hint)) continue;
    if (hint.res_class && className == hint.res_class) found.push_back(children[i]);
    // Xlib allocates the two strings separately, so each is freed, match or not.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  if (children) XFree(children);
  return found;
}

bool XPerson::geometry(unsigned long window, XGeometry* geometry) const {
  DisplayPtr display = Open(m_display);
  if (!display) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return false;
  Window child = 0;
  // The attributes give a position relative to the parent; translating the window's corner to the
  // root gives the place on the screen at any depth of nesting.
  XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &geometry->x, &geometry->y,
                        &child);
  geometry->width = attributes.width;
  geometry->height = attributes.height;
  geometry->viewable = attributes.map_state == IsViewable;
  geometry->overrideRedirect = attributes.override_redirect != 0;
  return true;
}

// The rectangle must lie within the screen, or X answers with an error instead of an image.
bool XPerson::screenshot(int x, int y, int width, int height, std::vector<uint32_t>* pixels) const {
  DisplayPtr display = Open(m_display);
  if (!display || width <= 0 || height <= 0) return false;
  XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return false;
  pixels->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    // The top byte is set to 0xFF, so 0x2D8CF0 comes out as 0xFF2D8CF0; XScreen::screen leaves
    // that byte zero.
    for (int column = 0; column < width; ++column) {
      (*pixels)[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] =
          static_cast<uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF) | 0xFF000000u;
    }
  }
  XDestroyImage(image);
  return true;
}

// Two calls with different results mean that the cursor's image changed in between; 0 stands for
// failure.
unsigned long XPerson::cursorSerial() const {
  DisplayPtr display = Open(m_display);
  int event = 0, error = 0;
  if (!display || !XFixesQueryExtension(display.get(), &event, &error)) return 0;
  XFixesCursorImage* image = XFixesGetCursorImage(display.get());
  if (!image) return 0;
  const unsigned long serial = image->cursor_serial;
  XFree(image);
  return serial;
}

// Sends the message a window manager sends for its close button. True says only that it was sent;
// the program may still ask its user or stay open.
bool XPerson::askToClose(unsigned long window) const {
  DisplayPtr display = Open(m_display);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
  // The server has taken the event by the time this returns, before the connection closes.
  XSync(display.get(), False);
  return sent;
}

}  // namespace e2e
