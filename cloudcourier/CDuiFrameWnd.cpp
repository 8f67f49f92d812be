/*
 * Turns copy-data messages into work for the courier. Requests and cancels are parsed and checked
 * here on the window thread, and a good job is only queued, so its sender is not held up for the
 * length of the transfer. Copy-data is answered before the paint manager could see it.
 */
#include "cloudcourier/CDuiFrameWnd.h"

#include "cloudcourier/CourierLog.h"

LRESULT CDuiFrameWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    m_PaintManager.Init(m_hWnd);
    MoveWindow(m_hWnd, -1000, -1000, 1, 1, FALSE);
    ::ShowWindow(m_hWnd, SW_HIDE);
    // Set while the window is being created, before it can take a job, so that replies can name
    // it.
    Courier::SetReplyFrom(m_hWnd);
    return CWindowWnd::HandleMessage(message, wParam, lParam);
  }
  if (message == WM_COPYDATA) {
    return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  }
  LRESULT result = 0;
  if (m_PaintManager.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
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
    // 1 means queued, not done; the outcome follows as a reply message.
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
  // Also the answer to a cancel that matched no job and to kinds not handled here.
  return 1;
}
