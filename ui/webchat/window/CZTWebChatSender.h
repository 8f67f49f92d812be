// Sends the notices of closed web chats ("__Close_By_Support__") to the web chat server's send
// page on a thread of its own, so that a closing window never waits for the request.
//
// One sender per web chat window; the queue is the process's, so whichever sender's thread is
// running takes the next notice. Enqueue and the destructor run on the main thread; the worker
// takes items under the sender lock and sends outside it.
#pragma once

#include <string>

#include "windows.h"

struct ZTWebChatSendItem {
  std::wstring visitorId;
  std::wstring visitorName;  // carried, not sent
  std::wstring text;
};

class CZTWebChatSender {
 public:
  static constexpr DWORD kRequestTimeoutMs = 15000;
  static constexpr DWORD kIdleSleepMs = 500;
  static constexpr DWORD kQuitGapMs = 100;

  // user: the agent's login name; account: the agent's company id. Both go into every request
  // as they are.
  CZTWebChatSender(const std::wstring& user, const std::wstring& account);
  // Posts WM_QUIT twice to the worker when there is one; does not wait for it.
  ~CZTWebChatSender();
  CZTWebChatSender(const CZTWebChatSender&) = delete;
  CZTWebChatSender& operator=(const CZTWebChatSender&) = delete;

  void Enqueue(const std::wstring& visitorId, const std::wstring& visitorName, const std::wstring& text);

  // The request of one notice: the web chat server's host is [Main] WebChatServer.
  static std::wstring MakeSendUrl(const std::wstring& host, const ZTWebChatSendItem& item, const std::wstring& user,
                                  const std::wstring& account, const std::wstring& randomText);
  static std::wstring ServerHost();
  // Notices queued and not taken yet (all senders).
  static size_t QueuedForTest();
  // The process's shutdown: every worker counts one stop signal per loop pass from now on.
  static void SetShutdownFlag(bool shutdown);

  DWORD GetThreadIdForTest() const { return m_threadId; }

 private:
  static DWORD WINAPI WebChatSenderThread(LPVOID parameter);

  DWORD m_threadId = 0;
  std::wstring m_user;
  std::wstring m_account;
};
