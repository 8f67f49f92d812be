// A thread that runs one CQBRunable (not owned). The destructor waits for it.
#pragma once

#include <atomic>
#include <thread>

#include "transport/CQBRunable.h"

class CQBThread {
 public:
  explicit CQBThread(CQBRunable* runable);
  ~CQBThread();
  CQBThread(const CQBThread&) = delete;
  CQBThread& operator=(const CQBThread&) = delete;

  // False when the thread is already started or cannot be created.
  bool Start();
  // Waits for the runable to return; does nothing when not started or called on the thread itself.
  void Join();
  bool IsRunning() const { return running_.load(); }

 private:
  CQBRunable* runable_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};
