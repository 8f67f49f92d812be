// The browser host: a hidden window of the class agentdesk's browser wrapper looks for, which
// takes its load, script, reload and close requests, and one WebKit view per browser id.
// GTK's loop runs the program; the Win32 queue is emptied from it every few milliseconds.
// windows.h first: GTK's headers leave TRUE and FALSE alone when they are defined.
#include "windows.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "BrowserHost.h"
#include "HostProtocol.h"
#include "platform/base/utf.h"

// The browser engine and the libraries under it (fonts, the session bus, GLib) keep state for
// the life of the process, and their allocations carry no stack past the library: a leak checker
// is told to pass over them. Only a sanitizer build ever calls this.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\n"
         "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgtk-3.so\n";
}

namespace vistamere {
namespace {

constexpr guint kPumpPeriodMs = 5;
constexpr guint kPicturePeriodMs = 1000;
// A host without agentdesk's wrapper window (agentdesk crashed, was killed, or ended without
// releasing it) ends by itself after this long.
constexpr int kOrphanSeconds = 30;
// Scripts and addresses larger than this are no requests of the wrapper.
constexpr size_t kMaxRequestChars = 1 << 20;

BrowserHost* g_host = nullptr;
HWND g_wrapper = nullptr;
int g_secondsWithoutWrapper = 0;

std::wstring TextOf(const COPYDATASTRUCT& copy) {
  std::wstring text = utf::WideFromUtf16Le(copy.lpData, copy.cbData & ~static_cast<DWORD>(1));
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND id = reinterpret_cast<HWND>(wParam);
  switch (message) {
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!copy || !copy->lpData) return TRUE;
      if (copy->cbData / 2 > kMaxRequestChars) {
        Log("a request of " + std::to_string(copy->cbData) + " bytes was dropped");
        return FALSE;
      }
      if (copy->dwData == kCopyLoadUrl) {
        g_host->LoadUrl(id, TextOf(*copy));
        return TRUE;
      }
      if (copy->dwData == kCopyRunScript) {
        g_host->RunScript(id, TextOf(*copy));
        return TRUE;
      }
      Log("a request of unknown kind " + std::to_string(copy->dwData) + " was dropped");
      return FALSE;
    }
    case kReload:
      g_host->Reload(id);
      return 0;
    case WM_CLOSE:
      if (id) {
        g_host->Close(id);
      } else {
        Log("asked to end");
        gtk_main_quit();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK BrowserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE || message == WM_SHOWWINDOW) g_host->OnBrowserWindowChanged(window);
  if (message == WM_LBUTTONUP) g_host->OnBrowserClick(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

gboolean PumpWin32(gpointer) {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return G_SOURCE_CONTINUE;
}

gboolean EverySecond(gpointer) {
  g_host->RefreshPictures();
  if (WrapperWindow()) {
    g_secondsWithoutWrapper = 0;
  } else if (++g_secondsWithoutWrapper >= kOrphanSeconds) {
    Log("agentdesk has gone; ending");
    gtk_main_quit();
  }
  return G_SOURCE_CONTINUE;
}

bool Register(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = proc;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

}  // namespace

HWND WrapperWindow() {
  if (!g_wrapper || !IsWindow(g_wrapper)) g_wrapper = FindWindowW(kWrapperWindowName, kWrapperWindowName);
  return g_wrapper;
}

void Report(UINT message, HWND id, LPARAM lParam) {
  HWND wrapper = WrapperWindow();
  if (!wrapper || !PostMessageW(wrapper, message, reinterpret_cast<WPARAM>(id), lParam)) {
    Log("report " + std::to_string(message) + " did not reach agentdesk");
  }
}

void Log(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::fprintf(stderr, "%02d:%02d:%02d  vistamere[%lu]: %s\n", local.tm_hour, local.tm_min, local.tm_sec,
               static_cast<unsigned long>(GetCurrentProcessId()), text.c_str());
  std::fflush(stderr);
}

}  // namespace vistamere

int main(int argc, char** argv) {
  using namespace vistamere;
  // Nothing goes to standard output; a pipe that the program which started the host reads
  // must not stay open because the host (or a web process of its) holds it.
  if (!std::freopen("/dev/null", "w", stdout)) Log("standard output stays as it was");
  if (!gtk_init_check(&argc, &argv)) {
    Log("no X display to show pages on (DISPLAY is not set or cannot be opened)");
    return 1;
  }
  if (!Register(kHostWindowClass, HostProc) || !Register(kBrowserWindowClassName, BrowserProc)) {
    Log("the window classes cannot be registered");
    return 1;
  }
  BrowserHost host;
  g_host = &host;
  HWND window = CreateWindowExW(0, kHostWindowClass, nullptr, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                nullptr);
  if (!window) {
    Log("the host window cannot be made (error " + std::to_string(GetLastError()) + ")");
    return 1;
  }
  Log("ready");
  g_timeout_add(kPumpPeriodMs, PumpWin32, nullptr);
  g_timeout_add(kPicturePeriodMs, EverySecond, nullptr);
  gtk_main();
  host.CloseAll();
  DestroyWindow(window);
  g_host = nullptr;
  return 0;
}
