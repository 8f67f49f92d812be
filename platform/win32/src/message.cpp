// Per-thread message queues: posted and sent messages, WM_QUIT, timers, and the waits of
// GetMessageW and SendMessageW.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "clock_internal.h"
#include "win32/input.h"
#include "win32/kernel.h"
#include "platform/win32/standin/testscreen.h"
#include "xdisplay_internal.h"
#include "window_internal.h"

namespace win32::window {
namespace {

// Windows' default quota of posted messages per queue; past it PostMessageW fails instead of
// letting a flooding sender grow the queue without bound.
constexpr size_t kMaxPostedMessages = 10000;
// A thread that has not looked at its queue for this long counts as hung (SMTO_ABORTIFHUNG).
constexpr int64_t kHungAfterMs = 5000;
// Without an eventfd (descriptors exhausted) waits fall back to polling at this interval.
constexpr int kFallbackPollMs = 20;

// As a window filter this value selects messages without a window. GetMessageW exempts it from its
// check that the window exists.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The lock guards only the map. Whoever copied a queue's shared_ptr out of it may go on using the
// queue after its thread has ended, and learns of that end from the queue's alive flag.
struct QueueRegistry {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> byThread;
};

QueueRegistry& Queues() {
  static QueueRegistry* registry = new QueueRegistry;  // never destroyed: threads end during exit
  return *registry;
}

// Only a queued or running message is failed. One that is done, failed or abandoned keeps its
// state, so its answer is not given twice. The waiter is woken after the lock is released, since
// it takes that lock to read the state.
void FailSent(SentMessage& message, DWORD error) {
  {
    std::lock_guard<std::mutex> guard(message.lock);
    if (message.state != SentMessage::State::kQueued && message.state != SentMessage::State::kRunning) return;
    message.Finish(SentMessage::State::kFailed, 0, error);
  }
  if (message.replyTo) message.replyTo->wake();
}

// When a thread ends its windows go, and whoever waits for one of its handlers is told at once.
void EndQueue(const std::shared_ptr<ThreadQueue>& queue) {
  {
    QueueRegistry& registry = Queues();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.byThread.find(queue->threadId);
    // The entry goes only if it still holds this very queue; one that has replaced it under the
    // same thread id stays.
    if (it != registry.byThread.end() && it->second == queue) registry.byThread.erase(it);
  }
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    // Clearing alive and emptying sent under one lock leaves no message stranded: QueueSentMessage
    // checks alive under the same lock, so a message is either in the swapped list and failed
    // below, or refused.
    queue->alive = false;
    pending.swap(queue->sent);
    queue->posted.clear();
    queue->timers.clear();
  }
  for (auto& message : pending) FailSent(*message, ERROR_INVALID_WINDOW_HANDLE);
  ForgetWindowsOfThread(queue->threadId);
}

// The thread_local instance ties the queue to its thread: its destructor runs as the thread ends.
// A thread that never called CurrentQueue holds null here and has nothing to end.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) EndQueue(queue);
  }
};
thread_local QueueHolder t_queue;

// Gives poll its time-out: -1 (no limit) for the maximal deadline, 0 for one that has passed,
// otherwise whole milliseconds. With 1.2 ms left, 1.2 + 0.999 = 2.199 is cut to 2.
int PollTimeoutUntil(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  auto now = Clock::now();
  if (deadline <= now) return 0;
  // Rounded up, so that a wait never wakes just before its deadline and spins.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now + std::chrono::microseconds(999));
  return static_cast<int>(std::min<int64_t>(ms.count(), INT_MAX));
}

// Counts the thread as waiting while the object lives, which keeps IsHung false. The count is a
// number and not a flag because a handler run during one wait may start another.
class WaitingMark {
 public:
  WaitingMark(ThreadQueue& queue, bool counts) : queue_(queue), counts_(counts) {
    if (counts_) ++queue_.waiting;
  }
  ~WaitingMark() {
    if (!counts_) return;
    // The time is refreshed before the count drops. The other way round, a thread coming out of a
    // long wait would for a moment show no wait and an old time, and IsHung would be true.
    queue_.lastLookMs = NowMs();
    --queue_.waiting;
  }

 private:
  ThreadQueue& queue_;
  bool counts_;
};

// Both bounds zero means no filter; otherwise both ends are included. A minimum of 0x0100 with a
// maximum of 0 therefore matches nothing.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

bool MatchesWindow(HWND window, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == kThreadMessagesOnly) return window == nullptr;
  return window == filter;
}

// Takes the next message in Windows' order: posted messages, then WM_QUIT, then due timers.
// The last posted message this thread took from its queue came from another process: its
// dispatch (of the same message) tells the window procedure so.
thread_local MSG t_takenFromOtherProcess{};
// The saved message means something only while this is true; NoteTaken leaves the old copy in
// place when it takes a local message.
thread_local bool t_takenIsFromOtherProcess = false;

void NoteTaken(const MSG& msg, bool fromOtherProcess) {
  t_takenIsFromOtherProcess = fromOtherProcess;
  if (fromOtherProcess) t_takenFromOtherProcess = msg;
}

// The time is compared as well, so a message with the same arguments but another tick is not
// mistaken for the one taken. The cursor position is not compared.
bool IsTakenFromOtherProcess(const MSG& msg) {
  if (!t_takenIsFromOtherProcess) return false;
  const MSG& taken = t_takenFromOtherProcess;
  return taken.hwnd == msg.hwnd && taken.message == msg.message && taken.wParam == msg.wParam &&
         taken.lParam == msg.lParam && taken.time == msg.time;
}

// Keyboard and mouse messages dispatched in this process: the tick of the last one.
std::atomic<DWORD> g_lastInputTick{0};
// Kept apart from the tick because 0 is a possible tick value and so cannot stand for "no input
// yet".
std::atomic<bool> g_anyInput{false};

bool IsInputMessage(UINT message) {
  return (message >= 0x0100 && message <= 0x0109) || (message >= 0x0200 && message <= 0x020E);
}

// Returns true with *out filled, or false with *out untouched. *nextTimer is only ever lowered, to
// the due time of the earliest matching timer, so the caller must preset it to the maximum before
// using it to limit a wait.
bool TakeMessage(ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                 Clock::time_point* nextTimer) {
  std::lock_guard<std::mutex> guard(queue.lock);
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!MatchesWindow(it->msg.hwnd, filter) || !InRange(it->msg.message, filterMin, filterMax)) continue;
    *out = it->msg;
    // A mere peek leaves the message queued and its origin unrecorded; both happen when it is
    // really taken.
    if (remove) {
      NoteTaken(*out, it->fromOtherProcess);
      queue.posted.erase(it);
    }
    return true;
  }
  // WM_QUIT comes through whatever the filter.
  if (queue.quitPosted) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, TickNow(), {0, 0}};
    if (remove) queue.quitPosted = false;
    return true;
  }
  // Returning before *nextTimer is set keeps a caller that filters out WM_TIMER from waking for
  // timers it could not take.
  if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
  auto now = win32::clock::TimerNow();
  Timer* earliest = nullptr;
  // The longest overdue timer wins, so a short period cannot starve a long one. With timers due at
  // 100 (period 10) and 105 and the time at 120, the first is taken and moves to 130, and the next
  // call takes the one at 105.
  for (Timer& timer : queue.timers) {
    if (!MatchesWindow(timer.window, filter)) continue;
    if (!earliest || timer.due < earliest->due) earliest = &timer;
  }
  if (!earliest) return false;
  if (earliest->due > now) {
    *nextTimer = std::min(*nextTimer, earliest->due);
    return false;
  }
  *out = MSG{earliest->window, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->proc), TickNow(), {0, 0}};
  // One WM_TIMER per timer however many periods passed: the next is due a period from now.
  if (remove) earliest->due = now + std::chrono::milliseconds(earliest->elapseMs);
  return true;
}

// Window, id and procedure must all match. A WM_TIMER taken before KillTimer, or before SetTimer
// gave the timer another procedure, thus no longer leads to a call of the old one.
bool IsLiveTimerProc(ThreadQueue& queue, HWND window, UINT_PTR id, TIMERPROC proc) {
  std::lock_guard<std::mutex> guard(queue.lock);
  for (const Timer& timer : queue.timers) {
    if (timer.window == window && timer.id == id && timer.proc == proc) return true;
  }
  return false;
}

// Runs one sent message in the receiving thread. The message's lock is held to change the state
// before and after the handler but not during it, so a sender whose time is up can still mark the
// message abandoned.
void RunSent(const std::shared_ptr<SentMessage>& message) {
  {
    std::lock_guard<std::mutex> guard(message->lock);
    if (message->state != SentMessage::State::kQueued) return;  // the sender gave up
    message->state = SentMessage::State::kRunning;
  }
  bool found = false;
  LRESULT result = CallLocalWindow(message->window, message->message, message->wParam, message->lParam, &found,
                                   message->fromOtherProcess);
  {
    std::lock_guard<std::mutex> guard(message->lock);
    // The sender gave up while the handler ran: the result is dropped, and neither the answer nor
    // a wake-up goes out.
    if (message->state != SentMessage::State::kRunning) return;
    if (found) {
      message->Finish(SentMessage::State::kDone, result, 0);
    } else {
      message->Finish(SentMessage::State::kFailed, 0, ERROR_INVALID_WINDOW_HANDLE);
    }
  }
  if (message->replyTo) message->replyTo->wake();
}

// A null window is never gone: thread messages, thread timers and WM_QUIT carry one and must get
// through.
bool IsWindowGone(HWND window) { return window != nullptr && !LocalWindowFacts(window); }

}  // namespace

bool IsLocalHandle(HWND window) { return ProcessOfHandle(window) == static_cast<uint32_t>(getpid()); }

DWORD CurrentThreadId() { return static_cast<DWORD>(gettid()); }

// Cut to 32 bits, so it wraps to 0 after 4294967296 ms, about 49.7 days. Compare ticks by unsigned
// subtraction, not by size.
DWORD TickNow() { return static_cast<DWORD>(NowMs()); }

void LogWindowError(const std::string& text) { std::fprintf(stderr, "win32: %s\n", text.c_str()); }

// Non-blocking, so that drain returns at once when no wake-up is pending. Without a descriptor
// wake and drain do nothing, and the waits look again every kFallbackPollMs.
Waker::Waker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) LogWindowError(std::string("no eventfd for a message queue: ") + std::strerror(errno));
}

Waker::~Waker() {
  if (fd_ >= 0) close(fd_);
}

// The counter remembers a wake-up that comes while nobody waits: the next poll then returns at
// once.
void Waker::wake() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  ssize_t written = write(fd_, &one, sizeof one);
  (void)written;  // a full counter is still a pending wake-up
}

// One read resets the counter however many wake-ups it holds; after three wakes it yields 3 and
// leaves 0. Drain before looking at the queue, never between the look and the poll, or a wake-up
// for something just queued is lost.
void Waker::drain() {
  if (fd_ < 0) return;
  uint64_t value;
  ssize_t got = read(fd_, &value, sizeof value);
  (void)got;
}

// Copies the bytes so that the handler does not depend on the sender's buffer. lParam then points
// into this very object, which must therefore stay where it is until the handler returns.
void SentMessage::TakeCopyData(ULONG_PTR kind, const void* bytes, size_t size) {
  hasCopyData = true;
  copyBytes.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
  copyData.dwData = kind;
  copyData.cbData = static_cast<DWORD>(size);
  copyData.lpData = copyBytes.empty() ? nullptr : copyBytes.data();
  lParam = reinterpret_cast<LPARAM>(&copyData);
}

// Call with the message's lock held, as RunSent and FailSent do. The answer runs under that lock
// and must not take it. For a remote send this also keeps the connection open: its thread closes
// it only after seeing a final state under the same lock.
void SentMessage::Finish(State finalState, LRESULT value, DWORD errorCode) {
  state = finalState;
  result = value;
  error = errorCode;
  if (answer) answer(*this);
}

// Tells whether a post would be accepted now, without posting. A remote post is acknowledged on
// this basis before it is queued; PostToQueue checks again, as the queue may have changed since.
DWORD PostableError(ThreadQueue& queue) {
  std::lock_guard<std::mutex> guard(queue.lock);
  if (!queue.alive) return ERROR_INVALID_WINDOW_HANDLE;
  return queue.posted.size() >= kMaxPostedMessages ? ERROR_NOT_ENOUGH_QUOTA : 0;
}

// The waker is shared separately because sent messages hold it as replyTo and may outlive the
// sender's queue. The look time starts at now, so that a new queue does not count as hung.
ThreadQueue::ThreadQueue(DWORD thread) : threadId(thread), waker(std::make_shared<Waker>()) {
  lastLookMs = NowMs();
}

bool ThreadQueue::IsHung() const { return waiting.load() == 0 && NowMs() - lastLookMs.load() > kHungAfterMs; }

// Creates and registers the queue on the thread's first use. Only the thread itself touches its
// thread_local holder, so the lock is needed for the map alone.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.queue) {
    t_queue.queue = std::make_shared<ThreadQueue>(CurrentThreadId());
    QueueRegistry& registry = Queues();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.byThread[t_queue.queue->threadId] = t_queue.queue;
  }
  return t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
  QueueRegistry& registry = Queues();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.byThread.find(threadId);
  return it == registry.byThread.end() ? nullptr : it->second;
}

// Returns 0 or an error code and leaves SetLastError to the caller. With 9999 messages waiting one
// more fits; with 10000 it is refused. For an ended thread the error depends on whether the
// message names a window.
DWORD PostToQueue(ThreadQueue& queue, const MSG& msg, bool fromOtherProcess) {
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.alive) return msg.hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
    if (queue.posted.size() >= kMaxPostedMessages) return ERROR_NOT_ENOUGH_QUOTA;
    queue.posted.push_back(PostedMessage{msg, fromOtherProcess});
  }
  queue.waker->wake();
  return 0;
}

// Sent messages have no quota. SMTO_ABORTIFHUNG is judged once, here; a receiver that stops
// responding later is left to the sender's deadline.
DWORD QueueSentMessage(ThreadQueue& receiver, const std::shared_ptr<SentMessage>& message, UINT flags) {
  {
    std::lock_guard<std::mutex> guard(receiver.lock);
    if (!receiver.alive) return ERROR_INVALID_WINDOW_HANDLE;
    if ((flags & SMTO_ABORTIFHUNG) && receiver.IsHung()) return ERROR_TIMEOUT;
    receiver.sent.push_back(message);
  }
  receiver.waker->wake();
  return 0;
}

// Takes one message at a time and runs it without the queue's lock, because its handler may post
// to, send from or wait on this same queue. A nested call simply goes on with the next message.
void HandleSentMessages(ThreadQueue& self) {
  for (;;) {
    std::shared_ptr<SentMessage> next;
    {
      std::lock_guard<std::mutex> guard(self.lock);
      if (self.sent.empty()) return;
      next = std::move(self.sent.front());
      self.sent.pop_front();
    }
    RunSent(next);
  }
}

// Returns true once done() holds or fd has an event, false at the deadline. done may be empty and
// fd negative; fdReady tells the two successes apart.
bool WaitHandlingSent(ThreadQueue& self, const std::function<bool()>& done, Clock::time_point deadline,
                      bool handleSent, int fd, short events, bool* fdReady) {
  // A thread that does not handle sent messages meanwhile (SMTO_BLOCK) is not counted as waiting,
  // so other senders may find it hung after kHungAfterMs.
  WaitingMark mark(self, handleSent);
  for (;;) {
    self.waker->drain();
    if (handleSent) HandleSentMessages(self);
    // Tested before the deadline, so an answer that arrives just in time counts and even a
    // time-out of 0 gets one look.
    if (done && done()) return true;
    if (Clock::now() >= deadline) return false;
    pollfd fds[2] = {{self.waker->fd(), POLLIN, 0}, {fd, events, 0}};
    int timeout = PollTimeoutUntil(deadline);
    if (self.waker->fd() < 0 && (timeout < 0 || timeout > kFallbackPollMs)) timeout = kFallbackPollMs;
    int ready = poll(fds, fd >= 0 ? 2 : 1, timeout);
    // Any event counts, a hang-up or error included, so that the caller's next read finds out.
    // Other returns of poll, such as an interruption by a signal, just start another round.
    if (ready > 0 && fd >= 0 && fds[1].revents != 0) {
      if (fdReady) *fdReady = true;
      return true;
    }
  }
}

// Sent messages are left alone: RunSent fails them when it no longer finds the window.
void ForgetQueueEntriesOf(ThreadQueue& queue, HWND window) {
  std::lock_guard<std::mutex> guard(queue.lock);
  auto& posted = queue.posted;
  posted.erase(
      std::remove_if(posted.begin(), posted.end(), [&](const PostedMessage& m) { return m.msg.hwnd == window; }),
      posted.end());
  auto& timers = queue.timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }),
               timers.end());
}

// Each timer starts a full period anew: one of 1000 ms with 200 ms left is due in 1000 ms. The
// queues are copied out first so that the registry's lock and a queue's lock are never held
// together here, and each is woken to recompute its wait.
void RebaseTimersOfAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    QueueRegistry& registry = Queues();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto& entry : registry.byThread) queues.push_back(entry.second);
  }
  auto now = win32::clock::TimerNow();
  for (auto& queue : queues) {
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      for (Timer& timer : queue->timers) timer.due = now + std::chrono::milliseconds(timer.elapseMs);
    }
    queue->waker->wake();
  }
}

void WakeAllQueues() {
  QueueRegistry& registry = Queues();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (auto& entry : registry.byThread) entry.second->waker->wake();
}

std::optional<Clock::time_point> NextTimerDueOfCurrentThread() {
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  std::optional<Clock::time_point> earliest;
  for (const Timer& timer : queue->timers) {
    if (!earliest || timer.due < *earliest) earliest = timer.due;
  }
  return earliest;
}

}  // namespace win32::window

using namespace win32::window;

// Returns -1 for a bad argument, FALSE for WM_QUIT and TRUE for other messages. Each round runs
// the sent messages first, then looks for a message to return, and only then sleeps.
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window && window != kThreadMessagesOnly && !LocalWindowFacts(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  for (;;) {
    queue->lastLookMs = NowMs();
    queue->waker->drain();
    HandleSentMessages(*queue);
    Clock::time_point nextTimer = Clock::time_point::max();
    if (TakeMessage(*queue, msg, window, filterMin, filterMax, true, &nextTimer)) {
      if (IsWindowGone(msg->hwnd)) continue;  // posted just before its window went
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // Covers only the sleep. A handler run by HandleSentMessages above is outside it, so one that
    // takes longer than kHungAfterMs can make the thread count as hung.
    WaitingMark mark(*queue, true);
    pollfd fd = {queue->waker->fd(), POLLIN, 0};
    // On the virtual clock timers fall due only when a test advances it, which wakes the queue.
    int timeout = win32::clock::Virtual() ? -1 : PollTimeoutUntil(nextTimer);
    if (fd.fd < 0 && (timeout < 0 || timeout > kFallbackPollMs)) timeout = kFallbackPollMs;
    poll(&fd, 1, timeout);
  }
}

// Never waits: the time of the next timer is discarded. WM_QUIT gives TRUE here, unlike in
// GetMessageW, so the caller has to check for it.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  queue->lastLookMs = NowMs();
  HandleSentMessages(*queue);
  for (;;) {
    Clock::time_point nextTimer = Clock::time_point::max();
    if (!TakeMessage(*queue, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, &nextTimer)) {
      return FALSE;
    }
    if (!IsWindowGone(msg->hwnd)) return TRUE;
    // With PM_REMOVE the message is already out and the loop tries the next. Without it the entry
    // is still queued, and the loop would find it again without end.
    if (!(removeFlags & PM_REMOVE)) {
      ForgetQueueEntriesOf(*queue, msg->hwnd);  // so that the stale message is not seen again
    }
  }
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;  // no keyboard input reaches this layer, so there is nothing to translate
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a TIMERPROC that a live timer of this thread was given is called: lParam of a
    // posted WM_TIMER could be any number.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (IsLiveTimerProc(*CurrentQueue(), msg->hwnd, msg->wParam, proc)) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, TickNow());
    }
    // A timer message that names a procedure ends here even if that procedure was not called; it
    // does not reach the window procedure.
    return 0;
  }
  if (!msg->hwnd) return 0;
  // Intercept gets a copy because the caller's message is const; the steps below work on whatever
  // it leaves there.
  MSG routed = *msg;
  if (LRESULT handled = 0; win32::xdisplay::Intercept(&routed, &handled)) return handled;
  msg = &routed;
  if (IsInputMessage(msg->message)) win32::testscreen::NoteInput();
  const bool fromOtherProcess = IsTakenFromOtherProcess(*msg);
  // Cleared before the call, so that the mark serves one dispatch only: dispatching the same MSG
  // again counts as local.
  if (fromOtherProcess) t_takenIsFromOtherProcess = false;
  bool found = false;
  LRESULT result = CallLocalWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam, &found, fromOtherProcess);
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return result;
}

namespace win32::testscreen {

// The tick is stored before the flag, so a reader that sees the flag set also finds a tick.
void NoteInput() {
  g_lastInputTick = GetTickCount();
  g_anyInput = true;
}

}  // namespace win32::testscreen

BOOL GetLastInputInfo(PLASTINPUTINFO info) {
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Before any input the process counts as touched when it first asked.
  static const DWORD firstAsked = GetTickCount();
  info->dwTime = g_anyInput ? g_lastInputTick.load() : firstAsked;
  return TRUE;
}

// Sets a flag instead of queuing, so the quota cannot refuse it and messages already posted still
// come first. Two calls before the flag is taken give one WM_QUIT, with the later exit code.
void PostQuitMessage(int exitCode) {
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
  }
  queue->waker->wake();
}

// Only looks the queue up: a thread that has not yet used CurrentQueue has none, and the post
// fails with ERROR_INVALID_THREAD_ID.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  DWORD error = PostToQueue(*queue, MSG{nullptr, message, wParam, lParam, TickNow(), {0, 0}});
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return PostThreadMessageW(CurrentThreadId(), message, wParam, lParam);
  if (message == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);  // its data lives only as long as a send
    return FALSE;
  }
  DWORD error;
  if (!IsLocalHandle(window)) {
    error = RemotePost(window, message, wParam, lParam);
  } else if (auto facts = LocalWindowFacts(window)) {
    error = PostToQueue(*facts->queue, MSG{window, message, wParam, lParam, TickNow(), {0, 0}});
  } else {
    error = ERROR_INVALID_WINDOW_HANDLE;
  }
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// Returns 1 with the handler's value in *result, or 0 with the last error set and *result 0.
// Another process is reached through RemoteSend, a window of this thread by a direct call, and
// another thread through its queue.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result) {
  DWORD_PTR ignored = 0;
  if (!result) result = &ignored;
  *result = 0;
  Clock::time_point deadline =
      timeoutMs == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!IsLocalHandle(window)) {
    LRESULT value = 0;
    DWORD error = RemoteSend(window, message, wParam, lParam, flags, deadline, &value);
    if (error) {
      SetLastError(error);
      return 0;
    }
    *result = static_cast<DWORD_PTR>(value);
    return 1;
  }
  auto facts = LocalWindowFacts(window);
  if (!facts) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A direct call: the deadline and flags have no effect on it.
  if (facts->threadId == CurrentThreadId()) {
    bool found = false;
    *result = static_cast<DWORD_PTR>(CallLocalWindow(window, message, wParam, lParam, &found));
    return 1;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  // Copied because the caller may time out and release its data while the handler is still reading
  // it.
  if (message == WM_COPYDATA && lParam) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->cbData && !data->lpData) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    sent->TakeCopyData(data->dwData, data->lpData, data->cbData);
  }
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  // The handler's thread wakes this one through the waker, which the message keeps alive even if
  // this thread ends first.
  sent->replyTo = self->waker;
  if (DWORD error = QueueSentMessage(*facts->queue, sent, flags)) {
    SetLastError(error);
    return 0;
  }
  auto answered = [&] {
    std::lock_guard<std::mutex> guard(sent->lock);
    return sent->state == SentMessage::State::kDone || sent->state == SentMessage::State::kFailed;
  };
  // Unless SMTO_BLOCK is set, this thread runs messages sent to it while it waits, so two threads
  // sending to each other do not block for good.
  bool finished = WaitHandlingSent(*self, answered, deadline, (flags & SMTO_BLOCK) == 0);
  std::lock_guard<std::mutex> guard(sent->lock);
  // The state is read again under the lock: an answer that came between the last look and this
  // point is still used.
  if (!finished && sent->state != SentMessage::State::kDone && sent->state != SentMessage::State::kFailed) {
    // A handler that has not started will not run: the caller has moved on from its arguments.
    sent->state = SentMessage::State::kAbandoned;
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  if (sent->state == SentMessage::State::kFailed) {
    SetLastError(sent->error);
    return 0;
  }
  *result = static_cast<DWORD_PTR>(sent->result);
  return 1;
}

// A failed send gives 0, just as a handler may; only the last error can hint at the difference.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
  return static_cast<LRESULT>(result);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  elapseMs = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  if (window) {
    auto facts = LocalWindowFacts(window);
    if (!facts) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (facts->threadId != queue->threadId) {
      SetLastError(ERROR_ACCESS_DENIED);  // a window's timers run on the thread that owns it
      return 0;
    }
  }
  auto due = win32::clock::TimerNow() + std::chrono::milliseconds(elapseMs);
  std::lock_guard<std::mutex> guard(queue->lock);
  // Captures id by reference, so the loop below tests each fresh id as it is assigned.
  auto same = [&](const Timer& t) { return t.window == window && t.id == id; };
  if (!window) {
    // A thread timer gets a fresh id unless it names one of this thread's thread timers.
    bool known = id != 0 && std::any_of(queue->timers.begin(), queue->timers.end(), same);
    if (!known) {
      do {
        // Skips 0, which the counter reaches on wrapping, and ids still in use: with the counter
        // at 5 and thread timer 5 alive, the new id is 6.
        id = queue->nextThreadTimerId++;
      } while (id == 0 || std::any_of(queue->timers.begin(), queue->timers.end(), same));
    }
  }
  // A timer with the same window and id is replaced and its period restarted, so no pair occurs
  // twice.
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(), same);
  if (it == queue->timers.end()) {
    queue->timers.push_back(Timer{window, id, elapseMs, proc, due});
  } else {
    it->elapseMs = elapseMs;
    it->proc = proc;
    it->due = due;
  }
  queue->waker->wake();  // a GetMessageW of this thread may be waiting for a later timer
  // Zero would mean failure, so a window timer with id 0 reports 1. KillTimer still needs the id
  // 0.
  return id != 0 ? id : 1;
}

// A window's timer is sought in the queue of the thread that owns the window, a thread timer only
// in the caller's own. WM_TIMER is made from this list when a message is taken, so once the entry
// is erased no further one is produced.
BOOL KillTimer(HWND window, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue;
  if (window) {
    auto facts = LocalWindowFacts(window);
    if (facts) queue = facts->queue;
  } else {
    queue = CurrentQueue();
  }
  if (queue) {
    std::lock_guard<std::mutex> guard(queue->lock);
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it != timers.end()) {
      timers.erase(it);
      return TRUE;
    }
  }
  // An unknown window and a timer that does not exist are reported as different errors.
  SetLastError(window && !queue ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
  return FALSE;
}
