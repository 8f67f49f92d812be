// Waiting on kernel objects. A waiting thread registers its eventfd with every object it waits
// on and sleeps in poll(); objects of this process poke it when their state changes, processes
// wake it through their pidfds, and objects that other processes change are re-checked on a
// short, growing interval. A wait on one named event sleeps on the event's shared futex instead.
#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include "kernel_internal.h"

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFirstForeignPollMs = 1;
constexpr int kLastForeignPollMs = 16;
// A futex sleep is cut short now and then, so that a setter that died between setting the state
// and bumping the counter cannot leave a waiter asleep for good.
constexpr int kLongestFutexSleepMs = 1000;

struct Deadline {
  explicit Deadline(DWORD milliseconds)
      : infinite(milliseconds == INFINITE), end(Clock::now() + std::chrono::milliseconds(milliseconds)) {}
  // Milliseconds left, rounded up; INT_MAX when infinite.
  int Remaining() const {
    if (infinite) return INT_MAX;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<long long>((left + 999) / 1000, INT_MAX - 1));
  }
  bool infinite;
  Clock::time_point end;
};

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, int milliseconds) {
  struct timespec relative = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, &relative, nullptr, 0);
}

DWORD ResultFor(Acquire acquired, DWORD index) {
  return (acquired == Acquire::kAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + index;
}

// With KernelLock() held: WAIT_TIMEOUT when the wait cannot be satisfied yet.
DWORD TryWait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD threadId) {
  if (!waitAll) {
    for (DWORD i = 0; i < objects.size(); ++i) {
      Acquire acquired = objects[i]->TryAcquire(threadId);
      if (acquired != Acquire::kNo) return ResultFor(acquired, i);
    }
    return WAIT_TIMEOUT;
  }
  for (const auto& object : objects) {
    if (!object->IsSignaled(threadId)) return WAIT_TIMEOUT;
  }
  // Objects that other processes share can change between the check and the taking.
  DWORD abandonedIndex = WAIT_TIMEOUT;
  for (DWORD i = 0; i < objects.size(); ++i) {
    Acquire acquired = objects[i]->TryAcquire(threadId);
    if (acquired == Acquire::kNo) {
      while (i-- > 0) objects[i]->Unacquire(threadId);
      return WAIT_TIMEOUT;
    }
    if (acquired == Acquire::kAbandoned && abandonedIndex == WAIT_TIMEOUT) abandonedIndex = i;
  }
  return abandonedIndex == WAIT_TIMEOUT ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandonedIndex;
}

DWORD WaitOnCounter(Waitable& object, std::atomic<uint32_t>* counter, const Deadline& deadline) {
  const DWORD threadId = CurrentThreadId();
  for (;;) {
    uint32_t seen = counter->load();
    {
      std::lock_guard<std::mutex> guard(KernelLock());
      Acquire acquired = object.TryAcquire(threadId);
      if (acquired != Acquire::kNo) return ResultFor(acquired, 0);
    }
    int remaining = deadline.Remaining();
    if (remaining == 0) return WAIT_TIMEOUT;
    FutexWait(counter, seen, std::min(remaining, kLongestFutexSleepMs));
  }
}

DWORD WaitOn(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
  Deadline deadline(milliseconds);
  if (objects.size() == 1) {
    if (std::atomic<uint32_t>* counter = objects[0]->ChangeCounter()) {
      return WaitOnCounter(*objects[0], counter, deadline);
    }
  }
  const DWORD threadId = CurrentThreadId();
  Waiter& waiter = ThisThreadWaiter();
  std::vector<struct pollfd> fds = {{waiter.fd, POLLIN, 0}};
  bool foreign = waiter.fd < 0;  // without a wake-up line, fall back to re-checking
  for (const auto& object : objects) {
    if (object->PollFd() >= 0) fds.push_back({object->PollFd(), POLLIN, 0});
    foreign = foreign || object->ChangesElsewhere();
  }
  {
    std::lock_guard<std::mutex> guard(KernelLock());
    for (const auto& object : objects) object->AddWaiter(&waiter);
  }
  int foreignPollMs = kFirstForeignPollMs;
  DWORD result;
  for (;;) {
    waiter.Drain();
    {
      std::lock_guard<std::mutex> guard(KernelLock());
      result = TryWait(objects, waitAll, threadId);
    }
    if (result != WAIT_TIMEOUT) break;
    int remaining = deadline.Remaining();
    if (remaining == 0) break;
    int timeout = remaining == INT_MAX ? -1 : remaining;
    if (foreign) {
      timeout = timeout < 0 ? foreignPollMs : std::min(timeout, foreignPollMs);
      foreignPollMs = std::min(foreignPollMs * 2, kLastForeignPollMs);
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      result = WAIT_FAILED;
      SetLastError(ErrorFromErrno(errno));
      break;
    }
  }
  std::lock_guard<std::mutex> guard(KernelLock());
  for (const auto& object : objects) object->RemoveWaiter(&waiter);
  return result;
}

}  // namespace

std::mutex& KernelLock() {
  static auto* lock = new std::mutex;  // never destroyed: objects may change state during exit
  return *lock;
}

Waiter::Waiter() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waiter::~Waiter() {
  if (fd >= 0) close(fd);
}

void Waiter::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

void Waiter::Drain() {
  uint64_t count;
  [[maybe_unused]] ssize_t got = read(fd, &count, sizeof count);
}

Waiter& ThisThreadWaiter() {
  thread_local Waiter waiter;
  return waiter;
}

void Waitable::AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }

void Waitable::RemoveWaiter(Waiter* waiter) {
  auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
  if (it != waiters_.end()) waiters_.erase(it);
}

void Waitable::WakeWaiters() {
  for (Waiter* waiter : waiters_) waiter->Wake();
}

DWORD CurrentThreadId() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

void WakeAllSharing(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace win32

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<win32::Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = win32::HandleAs<win32::Waitable>(handles[i]);
    if (!object || !object->MayWait()) {
      SetLastError(object ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Taking the same handle twice for one wait-all cannot be done at once.
    if (waitAll && std::find(handles, handles + i, handles[i]) != handles + i) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return win32::WaitOn(objects, waitAll != FALSE, milliseconds);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
