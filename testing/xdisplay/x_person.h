// A person at an X display, for the tests of windows shown there: xdotool moves the pointer,
// clicks and types as the person would (through the server's test extension), and the server's
// own image of the screen is read back. Nothing here needs a window manager. (X's headers stay
// out of here: their macros clash with the programs' names.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;  // on the root window
  bool viewable = false;
  bool overrideRedirect = false;
};

class XPerson {
 public:
  explicit XPerson(std::string display) : m_display(std::move(display)) {}

  // Runs xdotool with the arguments on the display; its output goes to *output. True when it
  // ended with 0.
  bool xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const;
  // Clicks at a point of an X window (button 1 left, 3 right, 4 and 5 the wheel), count times.
  bool click(unsigned long window, int x, int y, int button = 1, int count = 1) const;
  bool type(const std::string& text) const;
  bool key(const std::string& keys) const;  // xdotool's key names: "Return", "shift+a"

  // The viewable top-level windows whose class (WM_CLASS) is className.
  std::vector<unsigned long> windowsOfClass(const std::string& className) const;
  bool geometry(unsigned long window, XGeometry* geometry) const;
  // The screen's pixels (0xAARRGGBB, alpha 0xFF) of a rectangle of the root window.
  bool screenshot(int x, int y, int width, int height, std::vector<uint32_t>* pixels) const;
  // A number of the pointer's cursor image, the same for the same shape (0 when unknown).
  unsigned long cursorSerial() const;
  // What a window manager sends when the person closes the window.
  bool askToClose(unsigned long window) const;

 private:
  std::string m_display;
};

}  // namespace e2e
