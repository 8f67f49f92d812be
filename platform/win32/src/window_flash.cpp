// Flashing a window's task-bar button: nothing to see headless, so each flash is counted per
// window for the tests.
#include <map>
#include <mutex>

#include "platform/win32/standin/testscreen.h"
#include "win32/windowpos.h"

namespace {

std::mutex g_flashLock;
// Handles are not reused while a process runs, so a destroyed window's count stays harmless.
std::map<HWND, int>& Flashes() {
  static auto* flashes = new std::map<HWND, int>;
  return *flashes;
}

}  // namespace

BOOL FlashWindow(HWND window, BOOL) {
  if (!IsWindow(window)) return FALSE;
  std::lock_guard<std::mutex> guard(g_flashLock);
  ++Flashes()[window];
  return TRUE;
}

namespace win32::testscreen {

int FlashCount(HWND window) {
  std::lock_guard<std::mutex> guard(g_flashLock);
  auto it = Flashes().find(window);
  return it == Flashes().end() ? 0 : it->second;
}

}  // namespace win32::testscreen
