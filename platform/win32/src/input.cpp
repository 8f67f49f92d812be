// Focus, capture, enabled state, key state and the cursor of the headless layer.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "window_internal.h"
#include "win32/input.h"
#include "win32/controls.h"
#include "win32/keyboard.h"
#include "platform/win32/standin/testkeyboard.h"
#include "platform/win32/standin/testscreen.h"

namespace {

// Focus, capture and key state are kept per thread, while the cursor position and the hot key list
// are shared by the process, each behind its own mutex. Changes of focus and of enabled state are
// sent to the windows concerned before the call returns, but a hot key press is only posted to a
// queue. Handles are kept as given and checked with IsWindow when read, so a window that has gone
// reads back as null from GetFocus and GetCapture.
thread_local HWND t_focus = nullptr;
thread_local HWND t_capture = nullptr;
thread_local std::map<int, bool> t_keys;

std::mutex g_cursorLock;
POINT g_cursor{0, 0};

}  // namespace

namespace win32::testscreen {

// Masked to the low byte as in GetKeyState, so both reach the same entry. Only the calling thread
// sees the key go down.
void SetKeyDown(int virtualKey, bool down) { t_keys[virtualKey & 0xFF] = down; }

}  // namespace win32::testscreen

HWND SetFocus(HWND window) {
  HWND previous = IsWindow(t_focus) ? t_focus : nullptr;
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (window == previous) return previous;
  // Stored before either message goes out, so a handler that calls GetFocus already gets the new
  // window.
  t_focus = window;
  if (previous) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() { return IsWindow(t_focus) ? t_focus : nullptr; }

HWND SetCapture(HWND window) {
  HWND previous = t_capture;
  t_capture = window;
  return previous;
}

BOOL ReleaseCapture() {
  t_capture = nullptr;
  return TRUE;
}

HWND GetCapture() { return IsWindow(t_capture) ? t_capture : nullptr; }

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsWindow(window)) return FALSE;
  auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // This earlier state is the return value, so FALSE means either that the window was enabled or
  // that the handle was invalid.
  BOOL wasDisabled = (style & WS_DISABLED) ? TRUE : FALSE;
  style = enable ? (style & ~static_cast<DWORD>(WS_DISABLED)) : (style | WS_DISABLED);
  // The style bit is the only record of the enabled state, and it is written before WM_ENABLE so
  // that a handler asking IsWindowEnabled gets the new answer.
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
  // As on Windows, the window hears of a change (and only of a change).
  if ((wasDisabled != FALSE) == (enable != FALSE)) SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  return IsWindow(window) && !(GetWindowLongPtrW(window, GWL_STYLE) & WS_DISABLED) ? TRUE : FALSE;
}

SHORT GetKeyState(int virtualKey) {
  auto it = t_keys.find(virtualKey & 0xFF);
  SHORT state = it != t_keys.end() && it->second ? static_cast<SHORT>(0x8000) : 0;
  // The high bit says down and the low bit toggled: a key that is both gives 0x8001, which is
  // negative as a SHORT.
  return static_cast<SHORT>(state | (win32::testkeyboard::IsKeyToggled(virtualKey) ? 1 : 0));
}

SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> guard(g_cursorLock);
  *point = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> guard(g_cursorLock);
  g_cursor = POINT{x, y};
  return TRUE;
}

namespace {

// The thread is the one that registered the key; it receives the press when there is no window.
struct HotKey {
  HWND window;
  int id;
  UINT modifiers;
  UINT key;
  DWORD thread;
};

std::mutex g_hotKeyLock;
std::vector<HotKey> g_hotKeys;

}  // namespace

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(g_hotKeyLock);
  for (const HotKey& other : g_hotKeys) {
    // Either clash refuses the key: the same window and id, or the same combination under any id.
    // So UnregisterHotKey and PressHotKey can each stop at their first match.
    if ((other.window == window && other.id == id) || (other.modifiers == modifiers && other.key == virtualKey)) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  g_hotKeys.push_back(HotKey{window, id, modifiers, virtualKey, GetCurrentThreadId()});
  return TRUE;
}

void win32::window::ForgetHotKeysOf(HWND window) {
  std::lock_guard<std::mutex> guard(g_hotKeyLock);
  g_hotKeys.erase(std::remove_if(g_hotKeys.begin(), g_hotKeys.end(),
                                 [window](const HotKey& key) { return key.window == window; }),
                  g_hotKeys.end());
}

BOOL UnregisterHotKey(HWND window, int id) {
  std::lock_guard<std::mutex> guard(g_hotKeyLock);
  for (auto it = g_hotKeys.begin(); it != g_hotKeys.end(); ++it) {
    if (it->window == window && it->id == id) {
      g_hotKeys.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
  return FALSE;
}

namespace win32::testkeyboard {

bool PressHotKey(unsigned modifiers, unsigned virtualKey) {
  HotKey pressed{};
  {
    // The entry is copied out under the lock, and the message is posted after the lock is
    // released.
    std::lock_guard<std::mutex> guard(g_hotKeyLock);
    auto it = std::find_if(g_hotKeys.begin(), g_hotKeys.end(), [&](const HotKey& key) {
      return key.modifiers == modifiers && key.key == virtualKey;
    });
    if (it == g_hotKeys.end()) return false;
    pressed = *it;
  }
  // Modifiers go in the low word and the key in the high word: modifiers 2 with key 0x41 give
  // 0x00410002.
  const LPARAM keys = MAKELPARAM(modifiers, virtualKey);
  if (pressed.window) return PostMessageW(pressed.window, WM_HOTKEY, static_cast<WPARAM>(pressed.id), keys) != FALSE;
  return PostThreadMessageW(pressed.thread, WM_HOTKEY, static_cast<WPARAM>(pressed.id), keys) != FALSE;
}

}  // namespace win32::testkeyboard
