/*
 * Hands notices from the senders to worker threads through one locked queue and turns them into
 * HTTP GET requests. A sender without a worker tries to start one in Enqueue; the worker takes at
 * most one notice per loop pass and sleeps while the queue is empty. It ends after two stop
 * signals, counted from thread messages or from the shutdown flag. Worker and sender share no
 * member, only the queue and that flag.
 */
#include "ui/webchat/window/CZTWebChatSender.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "foundation/CZTConfig.h"
#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "transport/http_helpers.h"

namespace {

constexpr const wchar_t* kDefaultServerHost = L"127.0.0.1";

// The process-wide queue and the lock that guards it and the start of the workers.
struct SendQueue {
  CRITICAL_SECTION lock;
  std::deque<ZTWebChatSendItem> items;
  SendQueue() { InitializeCriticalSection(&lock); }
};

SendQueue& Queue() {
  static SendQueue* queue = new SendQueue;  // lives as long as any worker may run
  return *queue;
}

class QueueLock {
 public:
  QueueLock() { EnterCriticalSection(&Queue().lock); }
  ~QueueLock() { LeaveCriticalSection(&Queue().lock); }
};

std::atomic<bool> g_shutdown{false};

// What the worker needs of its sender: copies, so that the sender may go at any time.
struct WorkerStart {
  std::wstring user;
  std::wstring account;
  HANDLE queueReady = nullptr;
};

}  // namespace

CZTWebChatSender::CZTWebChatSender(const std::wstring& user, const std::wstring& account)
    : m_user(user), m_account(account) {}

CZTWebChatSender::~CZTWebChatSender() {
  QueueLock guard;
  if (!m_threadId) return;
  PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
  Sleep(kQuitGapMs);
  PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
}

void CZTWebChatSender::Enqueue(const std::wstring& visitorId, const std::wstring& visitorName,
                               const std::wstring& text) {
  QueueLock guard;
  Queue().items.push_back(ZTWebChatSendItem{visitorId, visitorName, text});
  if (m_threadId) return;
  // The worker takes over this block and deletes it, so the event handle is kept in a local as
  // well. Only when no thread starts is the block freed here; m_threadId then stays 0 and the next
  // Enqueue tries again.
  auto* start = new WorkerStart{m_user, m_account, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE ready = start->queueReady;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &CZTWebChatSender::WebChatSenderThread, start, 0, &threadId);
  if (!thread) {
    // The notice stays queued for another sender's worker.
    WriteLog(L"web chat sender: the worker could not be started", L"imweb");
    CloseHandle(ready);
    delete start;
    return;
  }
  // The stop posts of the destructor need the worker's message queue: wait until it has one.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  CloseHandle(thread);
  m_threadId = threadId;
}

std::wstring CZTWebChatSender::ServerHost() {
  // Read without writing a default back: this runs on the workers too.
  const CZTConfigIni& ini = CZTConfig::GetInstance().GetIni();
  return ini.HasKey(L"Main", L"WebChatServer") ? ini.GetString(L"Main", L"WebChatServer") : kDefaultServerHost;
}

std::wstring CZTWebChatSender::MakeSendUrl(const std::wstring& host, const ZTWebChatSendItem& item,
                                           const std::wstring& user, const std::wstring& account,
                                           const std::wstring& randomText) {
  // Visitor id and text are URL-encoded from their UTF-8 bytes, because a raw & in either would
  // start a new parameter.
  return L"http://" + host + L"/api/send.php?uid2=" + Utf8ToWide(UrlEncode(WideToUtf8(item.visitorId))) +
         L"&text=" + Utf8ToWide(UrlEncode(WideToUtf8(item.text))) + L"&uid=" + user + L"&aid=" + account +
         L"&rand=" + randomText;
}

size_t CZTWebChatSender::QueuedForTest() {
  QueueLock guard;
  return Queue().items.size();
}

void CZTWebChatSender::SetShutdownFlag(bool shutdown) { g_shutdown = shutdown; }

DWORD WINAPI CZTWebChatSender::WebChatSenderThread(LPVOID parameter) {
  MSG message;
  // This peek makes the system create the thread's message queue; a message posted to the thread
  // before that would fail.
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  auto* start = static_cast<WorkerStart*>(parameter);
  const std::wstring user = start->user;
  const std::wstring account = start->account;
  // Has to come before the first QueueLock: Enqueue holds the lock while it waits for this event,
  // so a worker taking the lock first would block both threads for good.
  SetEvent(start->queueReady);
  delete start;

  int stops = 0;
  while (stops < 2) {
    if (g_shutdown) {
      ++stops;
    } else if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Whatever message is removed counts as a stop; its kind is not looked at. A pass that
      // counts a stop still takes a notice: with the shutdown flag set, one worker and three
      // notices queued, stops goes to 1 and 2, two notices are requested and the third falls to
      // the clear below.
      ++stops;
    }
    ZTWebChatSendItem item;
    bool have = false;
    {
      QueueLock guard;
      if (!Queue().items.empty()) {
        item = Queue().items.front();
        Queue().items.pop_front();
        have = true;
      }
    }
    if (have) {
      const std::wstring url = MakeSendUrl(ServerHost(), item, user, account, MakeRandomNumberText());
      HttpGet(url, L"", kRequestTimeoutMs);
    } else if (stops == 0) {
      Sleep(kIdleSleepMs);
    }
  }
  QueueLock guard;
  Queue().items.clear();
  return 0;
}
