/*
 * Runs each fetch on a detached thread that takes its items in order, writes each picture to its
 * file and posts a message. The items pass from m_pending to m_finished under the object's lock,
 * and TakeFinished empties the latter. A separate process-wide count of workers lets WaitForAll
 * see when they have ended.
 */
#include "ui/webchat/ZTPictureFetch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "transport/http_helpers.h"

namespace {

// Atomic because workers read it without a lock; it is read anew for each item, so a change also
// reaches items still waiting.
std::atomic<size_t> g_maxBytes{10u << 20};

// The fetches still running in the process.
struct Running {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
};

Running& Workers() {
  static auto* running = new Running;  // never destroyed: workers may end during exit
  return *running;
}

}  // namespace

void ZTPictureFetch::SetMaxBytes(size_t bytes) { g_maxBytes = bytes; }
size_t ZTPictureFetch::GetMaxBytes() { return g_maxBytes; }

std::shared_ptr<ZTPictureFetch> ZTPictureFetch::Start(std::vector<Item> items, HWND notify, UINT message) {
  auto fetch = std::make_shared<ZTPictureFetch>();
  // Counted before the move below empties items.
  fetch->m_left = items.size();
  fetch->m_pending = std::move(items);
  fetch->m_notify = notify;
  fetch->m_message = message;
  Running& workers = Workers();
  {
    std::lock_guard<std::mutex> guard(workers.lock);
    // Counted before the thread exists, so WaitForAll cannot miss a worker that has not begun to
    // run.
    ++workers.count;
  }
  try {
    // The captured pointer keeps the object alive until the worker ends, even if the caller lets
    // go of it.
    std::thread([fetch] {
      fetch->Run();
      Running& workers = Workers();
      std::lock_guard<std::mutex> guard(workers.lock);
      --workers.count;
      workers.changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> guard(workers.lock);
    --workers.count;
    WriteLog(L"the pictures of a pasted page cannot be fetched: no worker thread");
    return nullptr;
  }
  return fetch;
}

void ZTPictureFetch::Run() {
  for (size_t i = 0;; ++i) {
    Item item;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_abandoned || i >= m_pending.size()) return;
      item = m_pending[i];
    }
    std::string body;
    // Runs without the lock, so TakeFinished and Abandon never wait for the network.
    if (HttpGetBounded(item.url, kTimeoutMs, g_maxBytes, &body)) {
      item.ok = WriteStringToFile(item.path, body);
      if (!item.ok) WriteLog(L"a fetched picture cannot be written to " + item.path);
    } else {
      WriteLog(L"a picture of a pasted page was not fetched and is left out: " + item.url.substr(0, 200));
    }
    HWND notify;
    UINT message;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Stored before the message is posted, so the window finds the item. One TakeFinished may
      // collect several items, and a later message may then find none.
      m_finished.push_back(std::move(item));
      --m_left;
      if (m_abandoned) return;
      notify = m_notify;
      message = m_message;
    }
    PostMessageW(notify, message, 0, 0);
  }
}

std::vector<ZTPictureFetch::Item> ZTPictureFetch::TakeFinished() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<Item> out;
  out.swap(m_finished);
  return out;
}

bool ZTPictureFetch::Done() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // With the last item fetched m_left is 0, but the answer stays false until TakeFinished has
  // collected it.
  return m_left == 0 && m_finished.empty();
}

void ZTPictureFetch::Abandon() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_abandoned = true;
}

bool ZTPictureFetch::WaitForAll(DWORD timeoutMs) {
  Running& workers = Workers();
  std::unique_lock<std::mutex> lock(workers.lock);
  return workers.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return workers.count == 0; });
}
