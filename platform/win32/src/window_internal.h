// Internals of windows and messages: the window table, the per-thread queues, sent messages
// waiting for their handler, and the hooks between the local part and the per-process socket
// that carries messages to and from other processes.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace win32::window {

using Clock = std::chrono::steady_clock;

// Handles carry the process id in their upper half, so that they are unique on the machine and
// the process that owns a window is known from its handle alone.
inline HWND MakeWindowHandle(uint32_t pid, uint32_t serial) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>((static_cast<uint64_t>(pid) << 32) | serial));
}
inline uint32_t ProcessOfHandle(HWND window) {
  return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)) >> 32);
}
bool IsLocalHandle(HWND window);

DWORD CurrentThreadId();
DWORD TickNow();  // milliseconds of the monotonic clock, as MSG::time

// Something one thread can sleep on while it also waits for a socket: an eventfd.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void wake();
  void drain();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A message sent to a window of another thread (of this process, or from another process
// through the socket): queued at the receiver, answered through replyTo.
struct SentMessage {
  enum class State { kQueued, kRunning, kDone, kFailed, kAbandoned };

  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // WM_COPYDATA travels as a copy so that the receiver's view stays valid even when the
  // sender gives up waiting.
  bool hasCopyData = false;
  COPYDATASTRUCT copyData{};
  std::vector<BYTE> copyBytes;
  // Came through the socket from another process.
  bool fromOtherProcess = false;
  std::shared_ptr<Waker> replyTo;
  // Called, under lock, by the thread that ends the message, before replyTo is woken: so that
  // the answer to another process is on its way before the receiver can go on (and exit).
  std::function<void(const SentMessage&)> answer;

  std::mutex lock;
  State state = State::kQueued;
  LRESULT result = 0;
  DWORD error = 0;

  // Under lock.
  void Finish(State finalState, LRESULT value, DWORD errorCode);

  // Points lParam at the private copy of the data.
  void TakeCopyData(ULONG_PTR kind, const void* bytes, size_t size);
};

struct Timer {
  HWND window = nullptr;  // null for a thread timer
  UINT_PTR id = 0;
  UINT elapseMs = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
};

// A posted message and whether another process posted it.
struct PostedMessage {
  MSG msg;
  bool fromOtherProcess = false;
};

// The message queue of one thread.
struct ThreadQueue {
  explicit ThreadQueue(DWORD thread);

  const DWORD threadId;
  const std::shared_ptr<Waker> waker;

  std::mutex lock;  // guards everything below
  bool alive = true;
  std::deque<PostedMessage> posted;
  bool quitPosted = false;
  int quitCode = 0;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 1;

  // For SMTO_ABORTIFHUNG: a thread is hung when it has neither looked at its queue for a while
  // nor is waiting on it.
  std::atomic<int64_t> lastLookMs{0};
  std::atomic<int> waiting{0};
  bool IsHung() const;
};

std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

// Queues a message; an error code (0 on success).
DWORD PostToQueue(ThreadQueue& queue, const MSG& msg, bool fromOtherProcess = false);
// Whether a message could be posted to the queue now; an error code (0 when it could).
DWORD PostableError(ThreadQueue& queue);
// Queues a sent message for the receiver thread; an error code (0 on success).
DWORD QueueSentMessage(ThreadQueue& receiver, const std::shared_ptr<SentMessage>& message, UINT flags);

// Waits until done() holds (true), the deadline passes (false) or fd (when >= 0) polls ready for
// `events` (true, with *fdReady set). Handles the messages sent to the calling thread meanwhile,
// unless handleSent is false.
bool WaitHandlingSent(ThreadQueue& self, const std::function<bool()>& done, Clock::time_point deadline,
                      bool handleSent, int fd = -1, short events = 0, bool* fdReady = nullptr);
// Handles every sent message waiting in the calling thread's queue.
void HandleSentMessages(ThreadQueue& self);

// Drops the posted messages and timers of a window that goes.
void ForgetQueueEntriesOf(ThreadQueue& queue, HWND window);

// A destroyed window's hot keys are freed, as the system frees them (input.cpp).
void ForgetHotKeysOf(HWND window);

// Calls the procedure of a window of this process when the calling thread owns it (*found),
// else returns 0. fromOtherProcess: what IsMessageFromOtherProcess answers during the call.
LRESULT CallLocalWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* found,
                        bool fromOtherProcess = false);
// The windows of a thread that ended are gone (their procedures are not called any more).
void ForgetWindowsOfThread(DWORD threadId);

// Facts about a live window of this process.
struct WindowFacts {
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
};
std::optional<WindowFacts> LocalWindowFacts(HWND window);
// Whether the window is a live message-only window of this process.
bool IsMessageOnlyWindow(HWND window);
HWND FindLocalTopLevel(const std::optional<std::wstring>& className, const std::optional<std::wstring>& title);

// Only messages whose parameters are plain numbers, or that are copied (WM_COPYDATA, sent only),
// may cross a process boundary: a pointer from another process would be read here.
bool MayCrossProcesses(UINT message, bool sent);

// The socket side (message_remote.cpp).
void EnsureMessageServer();
DWORD RemotePost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// An error code (0 on success); *result is the handler's result.
DWORD RemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, Clock::time_point deadline,
                 LRESULT* result);
HWND RemoteFind(const std::optional<std::wstring>& className, const std::optional<std::wstring>& title);
// The owning thread of a window of another process, or 0 when it is gone.
DWORD RemoteWindowThread(HWND window);

void LogWindowError(const std::string& text);

// What a window of the other kind of place request does (message_remote.cpp).
DWORD RemotePlace(HWND window, uint32_t operation, uint64_t wParam, uint64_t lParam, uint64_t* value);

// For the clock (clock.cpp): every timer counts its period again from now on the current clock;
// every thread re-checks its timers; the earliest due time of the calling thread's timers.
void RebaseTimersOfAllQueues();
// WM_SYSCOMMAND as DefWindowProcW carries it out (window_pos.cpp).
LRESULT DefaultSystemCommand(HWND window, WPARAM command);
void WakeAllQueues();
std::optional<Clock::time_point> NextTimerDueOfCurrentThread();

}  // namespace win32::window

namespace win32::foreign {
// The record of a child of a window of another process, after it moved, showed or was drawn on;
// and its removal when it goes (window_share.cpp).
void PublishChild(HWND window);
void ForgetChild(HWND window, HWND parent);
}  // namespace win32::foreign
