// The courier's work: the queue the window fills and the one worker thread that empties it, one
// job at a time, reporting progress and the outcome to each job's reply window.
#pragma once

#include <cstdint>
#include <functional>

#include "cloudcourier/CourierQueue.h"
#include "cloudcourier/CourierRecords.h"
#include "cloudcourier/CourierSettings.h"
#include "windows.h"

class Courier {
 public:
  // How a reply reaches its window; by default SendMessageW with WM_COPYDATA, wParam 0 and
  // the record followed by one zero byte. Called on the worker thread.
  using ReplySender = std::function<void(HWND window, ULONG_PTR kind, const ZTCourierReply& reply)>;

  explicit Courier(CourierSettings settings, ReplySender sender = nullptr);
  Courier(const Courier&) = delete;
  Courier& operator=(const Courier&) = delete;

  CourierQueue& Queue() { return m_queue; }

  // Window thread: queues a job and creates the worker with the first one.
  void AddJob(const CourierJob& job);
  bool CancelJob(int32_t replyWindow, int32_t transferId) { return m_queue.Cancel(replyWindow, transferId); }

  // The worker thread's loop; never returns.
  [[noreturn]] void CourierWorker();
  // Worker thread: runs one job to its end and sends its succeeded or failed reply.
  void RunCourierTransfer(const CourierJob& job);
  // Worker thread, inside a transfer: a progress reply when the job asked for them.
  void OnCourierProgress(int64_t done, int64_t total);

  // Replies name the courier's own window in wParam, so that a receiver can tell them from
  // copy-data of any other sender.
  static void SendReply(HWND window, ULONG_PTR kind, const ZTCourierReply& reply);
  static void SetReplyFrom(HWND window);

 private:
  static DWORD WINAPI WorkerStart(LPVOID self);
  void Finish(const CourierJob& job, bool succeeded, long httpCode, const std::string& errorCode,
              const std::string& errorMessage);

  CourierSettings m_settings;
  ReplySender m_sender;
  CourierQueue m_queue;
  HANDLE m_worker = nullptr;  // window thread only
  // The job being run: written by the worker thread only, read by its progress callback.
  CourierJob m_current{};
};
