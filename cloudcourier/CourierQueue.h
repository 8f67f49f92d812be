// The job queue: first in, first out, under one critical section. The window thread appends and
// cancels; the worker thread takes. A job that has been taken is no longer in the queue, so a
// cancel cannot reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "cloudcourier/CourierRecords.h"
#include "windows.h"

struct CourierJob {
  ZTCourierRequest request;
  // The full handle of the reply window: the record carries only its low 32 bits.
  HWND replyTo = nullptr;
};

class CourierQueue {
 public:
  CourierQueue();
  ~CourierQueue();
  CourierQueue(const CourierQueue&) = delete;
  CourierQueue& operator=(const CourierQueue&) = delete;

  void Append(const CourierJob& job);
  // Removes the first queued job of that reply window and transfer id; false when none is queued.
  bool Cancel(int32_t replyWindow, int32_t transferId);
  // Takes the front job; when the queue is empty, waits up to waitMs for one to be appended.
  bool Take(CourierJob& job, DWORD waitMs);
  size_t Size();

 private:
  CRITICAL_SECTION m_lock;
  std::deque<CourierJob> m_jobs;
  HANDLE m_appended = nullptr;  // auto-reset event, set by Append
};
