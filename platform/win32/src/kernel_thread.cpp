// Threads: each CreateThread is a detached pthread whose handle object is signaled when the
// routine returns.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <future>

#include "kernel_internal.h"

namespace win32 {
namespace {

// Runs Win32 threads on pthreads and answers questions about the calling thread and its process.
// CreateThread hands a heap-allocated ThreadStart to RunThread, waits for the new thread's id and
// returns a handle to a ThreadObject that both sides share. When the routine returns, RunThread
// calls Finish under KernelLock(), which stores the exit code and wakes the waiters;
// GetExitCodeThread reads the code under the same lock. SetThreadPriority and
// GetProcessAffinityMask recognise their target by comparing it with a fixed pseudo handle.
class ThreadObject : public Waitable {
 public:
  bool IsSignaled(DWORD) override { return finished_; }
  Acquire TryAcquire(DWORD) override { return finished_ ? Acquire::kYes : Acquire::kNo; }

  // With KernelLock() held.
  DWORD exitCode() const { return finished_ ? exitCode_ : STILL_ACTIVE; }
  void Finish(DWORD code) {
    finished_ = true;
    exitCode_ = code;
    WakeWaiters();
  }

 private:
  bool finished_ = false;
  DWORD exitCode_ = 0;
};

struct ThreadStart {
  std::shared_ptr<ThreadObject> thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  std::promise<DWORD> started;  // the new thread's id, which CreateThread hands out
};

// Owns the start block from here on and frees it when the routine has returned. The guard is
// declared after start and so is destroyed first: the lock is released before the block drops its
// reference to the ThreadObject.
void* RunThread(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  start->started.set_value(CurrentThreadId());
  DWORD code = start->routine(start->parameter);
  std::lock_guard<std::mutex> guard(KernelLock());
  start->thread->Finish(code);
  return nullptr;
}

}  // namespace
}  // namespace win32

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (creationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto thread = std::make_shared<win32::ThreadObject>();
  auto* startBlock = new win32::ThreadStart{thread, start, parameter, {}};
  // Taken before the thread exists, because RunThread may finish and delete the block before
  // CreateThread runs again.
  std::future<DWORD> started = startBlock->started.get_future();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    long pageBytes = sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 100000 becomes 25 * 4096 = 102400. A size
    // below PTHREAD_STACK_MIN would be refused, hence the max.
    SIZE_T rounded = (stackSize + pageBytes - 1) / pageBytes * pageBytes;
    pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(rounded, PTHREAD_STACK_MIN));
  }
  pthread_t id;
  int rc = pthread_create(&id, &attributes, win32::RunThread, startBlock);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error instead of setting errno. No thread took over the block in
  // this case, so it is deleted here.
  if (rc != 0) {
    delete startBlock;
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : win32::ErrorFromErrno(rc));
    return nullptr;
  }
  // Blocks until the new thread has published its id, so the id is known even to a caller that
  // passed no threadId.
  DWORD newId = started.get();
  if (threadId) *threadId = newId;
  return win32::AddHandle(thread);
}

// A routine that itself returns STILL_ACTIVE looks here like one still running; waiting on the
// handle tells them apart.
BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = win32::HandleAs<win32::ThreadObject>(handle);
  if (!thread || exitCode == nullptr) {
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(win32::KernelLock());
  *exitCode = thread->exitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() { return win32::CurrentThreadId(); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  int nice = 0;
  switch (priority) {
    case THREAD_PRIORITY_NORMAL: nice = 0; break;
    case THREAD_PRIORITY_BELOW_NORMAL: nice = 5; break;
    case THREAD_PRIORITY_LOWEST: nice = 10; break;
    case THREAD_PRIORITY_IDLE: nice = 19; break;
    default: nice = -1;
  }
  // A nice of -1 marks the priorities above normal and unknown values, which are refused.
  if (thread != GetCurrentThread() || nice < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A thread's priority is relative to its process's, as Windows keeps it within the process's
  // class: the offset goes on top of the nice value the process was started with (its main
  // thread's), never below it.
  errno = 0;
  // getpriority can return -1 as a real nice value, so only errno, cleared beforehand, tells a
  // failure.
  const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  // Process nice 5 with THREAD_PRIORITY_LOWEST gives 15; 12 with THREAD_PRIORITY_IDLE would give
  // 31 and is capped at 19.
  if (errno == 0) nice = std::min(19, processNice + nice);
  // A Linux thread has a nice value of its own, set through its thread id.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(win32::CurrentThreadId()), nice) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!processMask || !systemMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
    SetLastError(win32::ErrorFromErrno(errno));
    return FALSE;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  const int bits = static_cast<int>(sizeof(DWORD_PTR) * 8);
  *processMask = 0;
  *systemMask = 0;
  // Processors beyond the width of DWORD_PTR have no bit and are left out.
  for (int cpu = 0; cpu < bits; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) *processMask |= DWORD_PTR(1) << cpu;
    if (cpu < online) *systemMask |= DWORD_PTR(1) << cpu;
  }
  // A processor the process may use is one the system has, whatever the count of online ones.
  *systemMask |= *processMask;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // pause() returns after a signal handler has run, so it is called again.
    for (;;) pause();
  }
  struct timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the unslept time back into left, so a signal does not lengthen the sleep.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
