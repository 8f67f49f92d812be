// A stand-in of the running agent client for the launcher's and the service's tests: it holds
// the single-instance mutex, owns the hidden window "_vmt_support_wnd_" and appends every
// copy-data it gets to the file named by CLIENTSTUB_RECORD as "<kind> <size> <bytes>\n".
// Its own command line is appended as "started <line>\n". With CLIENTSTUB_NO_WINDOW set it ends
// at once without ever making its window. Otherwise it ends on WM_CLOSE or after 60 s.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "windows.h"

namespace {

constexpr UINT kLifetimeMs = 60000;
constexpr UINT_PTR kLifetimeTimer = 1;

void Record(const std::string& line) {
  const char* path = std::getenv("CLIENTSTUB_RECORD");
  if (!path) return;
  if (FILE* file = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
    Record(std::to_string(data->dwData) + " " + std::to_string(data->cbData) + " " + bytes + "\n");
    return TRUE;
  }
  if (message == WM_TIMER || message == WM_CLOSE) {
    DestroyWindow(window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  Record(std::string("started ") + GetCommandLineA() + "\n");
  if (std::getenv("CLIENTSTUB_NO_WINDOW")) return 0;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\ZT_Agent_Desk_Mutex");
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.lpszClassName = L"_vmt_support_wnd_";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, L"_vmt_support_wnd_", L"_vmt_support_wnd_", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return 2;
  SetTimer(window, kLifetimeTimer, kLifetimeMs, nullptr);
  Record("window\n");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  CloseHandle(mutex);
  return 0;
}
