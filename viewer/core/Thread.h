// Base of the viewer's threads. The thread starts only on resume(); its body is execute().
// terminate() only asks: it sets the flag and calls onTerminate() so that a derived class can wake
// its body. Owners call terminate() and wait() before deleting an active thread; the destructor
// only closes the handle.
#pragma once

#include <atomic>

#include "windows.h"

class Thread {
 public:
  Thread();
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the body; true when the thread runs (or has already been started).
  bool resume();
  virtual void terminate();
  // Blocks until the body has returned (no time-out); returns at once when never started.
  void wait();

  bool isActive() const { return m_active.load(); }
  bool isTerminating() const { return m_terminating.load(); }
  DWORD getThreadId() const { return m_threadId; }

 protected:
  virtual void onTerminate() {}
  virtual void execute() = 0;
  virtual void beforeExecute() {}

 private:
  static DWORD WINAPI threadProc(LPVOID parameter);

  HANDLE m_handle = nullptr;
  DWORD m_threadId = 0;
  std::atomic<bool> m_active{false};
  std::atomic<bool> m_terminating{false};
};
