/*
 * Wraps std::thread so that a failed creation becomes a false return and running_ tells whether
 * the runable is still at work.
 */
#include "transport/CQBThread.h"

#include <system_error>

#include "transport/transport_log.h"

CQBThread::CQBThread(CQBRunable* runable) : runable_(runable) {}

CQBThread::~CQBThread() { Join(); }

bool CQBThread::Start() {
  if (thread_.joinable() || !runable_) return false;
  running_ = true;
  try {
    thread_ = std::thread([this] {
      runable_->Run();
      running_ = false;
    });
  } catch (const std::system_error&) {
    running_ = false;
    TransportLog(L"CQBThread: cannot start a thread");
    return false;
  }
  return true;
}

void CQBThread::Join() {
  // A thread that joined itself would wait for its own end, so that case is skipped.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
