// Fetches the remote pictures of a pasted web fragment on a worker thread, one after another,
// into the files given, and tells the window that asked by a posted message after each one.
// The window drains the finished ones on its own thread (TakeFinished); a window that goes away
// abandons the fetch, which then ends without telling anyone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

class ZTPictureFetch {
 public:
  struct Item {
    uint64_t id = 0;     // the caller's name for the picture
    std::wstring url;    // http or https only; the fetch refuses anything else
    std::wstring path;   // where the picture is written
    bool ok = false;     // set when the file is complete
  };

  // Starts the worker; null when it cannot be started (then every item counts as failed).
  static std::shared_ptr<ZTPictureFetch> Start(std::vector<Item> items, HWND notify, UINT message);

  // The items finished since the last call, in order.
  std::vector<Item> TakeFinished();
  bool Done() const;
  void Abandon();

  // The largest picture fetched (bytes) and the time one fetch may take; tests lower the size.
  static void SetMaxBytes(size_t bytes);
  static size_t GetMaxBytes();
  static constexpr DWORD kTimeoutMs = 30000;

  // Waits until every fetch of the process has ended, for tests and an orderly exit; false when
  // some still run after timeoutMs.
  static bool WaitForAll(DWORD timeoutMs);

 private:
  void Run();

  mutable std::mutex m_lock;
  std::vector<Item> m_pending;
  std::vector<Item> m_finished;
  size_t m_left = 0;
  bool m_abandoned = false;
  HWND m_notify = nullptr;
  UINT m_message = 0;
};
