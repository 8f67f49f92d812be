/*
 * Runs the hidden window other processes use to reach this instance. Create makes the window and
 * starts an optional idle timer; Run pumps the thread's messages, and WindowProc passes each one
 * to the object's Handle. A handed-over command line arrives as WM_COPYDATA and is parsed into the
 * shared CZTStartupParam. Closing or idling out destroys the window, which posts the quit message
 * that makes Run return 0.
 */
#include "foundation/ZTSupportWindow.h"

#include "foundation/CZTLog.h"
#include "foundation/CZTStartupParam.h"
#include "foundation/single_instance.h"

namespace {

constexpr UINT_PTR kIdleTimerId = 1;

}  // namespace

ZTSupportWindow::~ZTSupportWindow() {
  if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
}

bool ZTSupportWindow::Create(DWORD idleExitMs) {
  // The result of the registration is not examined: a missing class shows up as a failure of
  // CreateWindowExW below, which is logged.
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.lpszClassName = kSupportWindowName;
  RegisterClassExW(&windowClass);
  m_window = CreateWindowExW(0, kSupportWindowName, kSupportWindowName, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, this);
  if (!m_window) {
    WriteLog(L"CreateWindow " + std::wstring(kSupportWindowName) + L" Fail:" + std::to_wstring(GetLastError()));
    return false;
  }
  m_idleExitMs = idleExitMs;
  RestartIdleTimer();
  return true;
}

int ZTSupportWindow::Run() {
  MSG msg;
  // GetMessageW gives 0 for the quit message and -1 on an error, so the result is kept to tell the
  // two apart after the loop.
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == 0 ? static_cast<int>(msg.wParam) : -1;
}

// Setting a timer with the same window and id replaces the running one, so each call begins the
// full idle period again. With 0 no timer exists and the window stays open.
void ZTSupportWindow::RestartIdleTimer() {
  if (m_idleExitMs > 0) SetTimer(m_window, kIdleTimerId, m_idleExitMs, nullptr);
}

LRESULT CALLBACK ZTSupportWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages that come before WM_NCCREATE has stored the object find a null pointer here and get
  // the default handling.
  auto* self = reinterpret_cast<ZTSupportWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || message == WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT ZTSupportWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!data || data->dwData != kCopyDataCommandLine) {
        WriteLog(L"copy-data of kind " + std::to_wstring(data ? data->dwData : 0) + L" is not handled yet");
        return 0;
      }
      const std::wstring text = CommandLineFromCopyData(data);
      WriteLog(L"receive from other agentdesk that " + CZTStartupParam::MaskStartLink(text));
      // An empty text leaves the start parameters alone, but the sender still gets 1 and the idle
      // period still restarts. The posted message is handled in a later pass of the loop, after
      // the sender has its answer.
      if (!text.empty()) {
        CZTStartupParam::GetInstance().ParseCommandLine(text);
        PostMessageW(m_window, static_cast<UINT>(kCopyDataCommandLine), 0, 0);
      }
      RestartIdleTimer();
      return 1;
    }
    case kCopyDataCommandLine:
      WriteLog(L"start parameters of the other agentdesk taken over");
      return 0;
    case kMessageBringForward:
      WriteLog(L"asked to come to the front");
      RestartIdleTimer();
      return 0;
    case WM_TIMER:
      if (wParam == kIdleTimerId) {
        WriteLog(L"nothing happened for a while; closing");
        DestroyWindow(m_window);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(m_window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    // Clearing the handle keeps the destructor from destroying the window a second time.
    case WM_NCDESTROY:
      m_window = nullptr;
      return 0;
    default:
      return DefWindowProcW(m_window, message, wParam, lParam);
  }
}
