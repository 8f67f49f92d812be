// Flashing a window's task-bar button: nothing to see headless, so each flash is counted per
// window for the tests.
#include <iterator>
#include <map>
#include <mutex>

#include "platform/win32/standin/testscreen.h"
#include "win32/windowpos.h"

namespace {

std::mutex g_flashLock;
// The counts of live windows: a destroyed window's count goes at the next flash, so that a day of
// chat windows leaves nothing behind.
std::map<HWND, int>& Flashes() {
  static auto* flashes = new std::map<HWND, int>;
  return *flashes;
}

}  // namespace

BOOL FlashWindow(HWND window, BOOL) {
  if (!IsWindow(window)) return FALSE;
  std::lock_guard<std::mutex> guard(g_flashLock);
  std::map<HWND, int>& flashes = Flashes();
  for (auto it = flashes.begin(); it != flashes.end();) it = IsWindow(it->first) ? std::next(it) : flashes.erase(it);
  ++flashes[window];
  return TRUE;
}

namespace win32::testscreen {

int FlashCount(HWND window) {
  std::lock_guard<std::mutex> guard(g_flashLock);
  auto it = Flashes().find(window);
  return it == Flashes().end() ? 0 : it->second;
}

}  // namespace win32::testscreen
