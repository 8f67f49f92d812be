// windowkey: presses a key in the newest top-level window of a class (and title) of any program
// of the user, as the user at the keyboard would: waits until such a window exists, then posts
// the key's press and release to it, or a left or right click at a point of the window's client
// area. The demo acts as the agent this way.
//
//   windowkey --class NAME [--title TEXT] [--key enter|escape|down | --click X,Y | --right-click X,Y] [--wait SECONDS]
//   windowkey --handle NUMBER [--key enter|escape|down | --click X,Y | --right-click X,Y]
//
// A handle (as the running program's pictures on request list it) also reaches a child window.
//
// Exit codes: 0 the key was posted, 1 no such window in time or the post failed, 2 bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "windows.h"

namespace {

struct Key {
  const char* name;
  WPARAM virtualKey;
  LPARAM scanCode;
};
constexpr Key kKeys[] = {{"enter", VK_RETURN, 0x1C}, {"escape", VK_ESCAPE, 0x01}, {"down", VK_DOWN, 0x50}};

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return wide;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "windowkey: %s\nusage: windowkey --class NAME [--title TEXT] [--key enter|escape|down | --click X,Y | "
               "--right-click X,Y] [--wait SECONDS]\n"
               "       windowkey --handle NUMBER [--key enter|escape|down | --click X,Y | --right-click X,Y]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> className, title;
  std::string keyName = "enter";
  std::optional<POINT> click;
  bool rightButton = false;
  std::optional<uintptr_t> handle;
  int waitSeconds = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage(("no value after " + option).c_str());
    const std::string value = argv[++i];
    if (option == "--class") {
      className = value;
    } else if (option == "--title") {
      title = value;
    } else if (option == "--key") {
      keyName = value;
    } else if (option == "--handle") {
      char* end = nullptr;
      const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number == 0) return Usage("--handle takes a window's number");
      handle = static_cast<uintptr_t>(number);
    } else if (option == "--click" || option == "--right-click") {
      rightButton = option == "--right-click";
      char* end = nullptr;
      const long x = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != ',') return Usage((option + " takes X,Y").c_str());
      const char* second = end + 1;
      const long y = std::strtol(second, &end, 10);
      if (end == second || *end != '\0' || x < 0 || y < 0 || x > 32767 || y > 32767) {
        return Usage((option + " takes X,Y (0 to 32767)").c_str());
      }
      click = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    } else if (option == "--wait") {
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 0 || seconds > 3600) return Usage("--wait takes 0 to 3600 seconds");
      waitSeconds = static_cast<int>(seconds);
    } else {
      return Usage(("unknown option " + option).c_str());
    }
  }
  if (!handle && (!className || className->empty())) return Usage("--class or --handle is needed");
  const Key* key = nullptr;
  for (const Key& known : kKeys) {
    if (keyName == known.name) key = &known;
  }
  if (!key) return Usage(("unknown key " + keyName).c_str());

  const std::string what = handle ? "window " + std::to_string(*handle) : "window of class " + *className;
  const std::wstring wideClass = className ? Wide(*className) : std::wstring();
  const std::wstring wideTitle = title ? Wide(*title) : std::wstring();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  HWND window = handle ? reinterpret_cast<HWND>(*handle) : nullptr;
  if (handle && !IsWindow(window)) {
    std::fprintf(stderr, "windowkey: there is no %s\n", what.c_str());
    return 1;
  }
  // Polled: the window is another program's, which tells nobody when it appears.
  while (!window && !(window = FindWindowW(wideClass.c_str(), title ? wideTitle.c_str() : nullptr))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "windowkey: no window of class %s within %d s\n", className->c_str(), waitSeconds);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (click) {
    // As the mouse does it: there, pressed, released.
    const LPARAM at = MAKELPARAM(click->x, click->y);
    const UINT down = rightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    const UINT up = rightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
    if (!PostMessageW(window, WM_MOUSEMOVE, 0, at) ||
        !PostMessageW(window, down, rightButton ? MK_RBUTTON : MK_LBUTTON, at) || !PostMessageW(window, up, 0, at)) {
      std::fprintf(stderr, "windowkey: the click could not be posted (error %lu)\n",
                   static_cast<unsigned long>(GetLastError()));
      return 1;
    }
    std::printf("windowkey: %s at %ld,%ld in the %s\n", rightButton ? "right-clicked" : "clicked",
                static_cast<long>(click->x), static_cast<long>(click->y), what.c_str());
    return 0;
  }
  const LPARAM scan = key->scanCode << 16;
  if (!PostMessageW(window, WM_KEYDOWN, key->virtualKey, scan | 1)) {
    std::fprintf(stderr, "windowkey: the key could not be posted (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  // The press may already have closed the window; its release then has nowhere to go.
  PostMessageW(window, WM_KEYUP, key->virtualKey, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  std::printf("windowkey: pressed %s in the %s\n", key->name, what.c_str());
  return 0;
}
