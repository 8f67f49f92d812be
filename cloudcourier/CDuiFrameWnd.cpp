#include "cloudcourier/CDuiFrameWnd.h"

#include "cloudcourier/CourierLog.h"

LRESULT CALLBACK CDuiFrameWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CDuiFrameWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<CDuiFrameWnd*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->m_window = window;
  }
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = self->HandleMessage(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->m_window = nullptr;
    self->OnFinalMessage(window);
  }
  return result;
}

HWND CDuiFrameWnd::Create() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = GetClassStyle();
  windowClass.lpfnWndProc = &CDuiFrameWnd::WindowProc;
  windowClass.lpszClassName = GetWindowClassName();
  RegisterClassExW(&windowClass);
  return CreateWindowExW(WS_EX_TOOLWINDOW, GetWindowClassName(), kClassName, WS_MINIMIZE, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, this);
}

void CDuiFrameWnd::ShowModal() {
  MSG message;
  while (m_window && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CDuiFrameWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      MoveWindow(m_window, -1000, -1000, 1, 1, FALSE);
      ShowWindow(m_window, SW_HIDE);
      break;
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    default:
      break;
  }
  return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CDuiFrameWnd::OnCopyData(HWND sender, const COPYDATASTRUCT* data) {
  if (!data) return 0;
  if (data->dwData == COPYDATA_COURIER_REQUEST) {
    CourierJob job;
    std::string error;
    if (!ParseCourierRequest(data->lpData, data->cbData, job.request, error)) {
      CourierLog("refused a job: %s\n", error.c_str());
      return 0;
    }
    // Replies go to the window that sent the job: the record holds only the low 32 bits of its
    // handle, and the sender names itself in wParam.
    if (!sender || static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sender)) != job.request.replyWindow ||
        !IsWindow(sender)) {
      CourierLog("refused a job (transfer %d): its reply window is not the window that sent it\n",
                 job.request.transferId);
      return 0;
    }
    job.replyTo = sender;
    m_courier.AddJob(job);
    return 1;
  }
  if (data->dwData == COPYDATA_COURIER_CANCEL && data->lpData) {
    ZTCourierCancel cancel;
    std::string error;
    if (!ParseCourierCancel(data->lpData, data->cbData, cancel, error)) {
      CourierLog("refused a cancel: %s\n", error.c_str());
      return 0;
    }
    m_courier.CancelJob(cancel.replyWindow, cancel.transferId);
  }
  return 1;
}
