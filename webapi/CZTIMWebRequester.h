// The worker that performs the requests to the IM agents REST service, one after another on a
// thread of its own, and keeps the service token that every request carries fresh (renewed when
// empty and every 240 s while idle). Queue operations may be called from any thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "webapi/ZTWebCallbackBase.h"
#include "windows.h"

class CZTIMWebRequester {
 public:
  static constexpr DWORD kDefaultTimeoutMs = 10000;
  static constexpr DWORD kMinTimeoutMs = 2000;
  static constexpr DWORD kTokenRenewalMs = 240000;

  CZTIMWebRequester();
  ~CZTIMWebRequester();
  CZTIMWebRequester(const CZTIMWebRequester&) = delete;
  CZTIMWebRequester& operator=(const CZTIMWebRequester&) = delete;

  // The service's address, "https://host[:port]" (a setting); the random value comes from
  // its "/vmt2016/ztapi/getrand.php". Set before Start.
  void SetApiBase(const std::wstring& base);

  bool Start(const std::wstring& companyId, const std::wstring& clientId, const std::wstring& userName,
             const std::wstring& key);
  // Waits for the worker, which first finishes a request in progress (bounded by its time-out).
  void Stop();
  void ClearToken();

  // Appends "?" or "&" as needed and "SendIndex=" with the next process-wide number (from 1).
  static void AppendSendIndex(std::wstring& url);

  // poster and handler: members of T or of bases of T.
  template <class T, class PB, class HB>
  bool AddRequest(const std::wstring& url, const std::wstring& method, int kind, int timeoutMs, T* owner,
                  void (PB::*poster)(ZTWebCallbackBase*), void (HB::*handler)(int, std::string&, intptr_t), intptr_t context) {
    return Enqueue(url, method, kind, timeoutMs, std::string(), new ZTAnyUICallback<T>(owner, poster, handler), context);
  }
  template <class T, class PB, class HB>
  bool AddRequestWithBody(const std::wstring& url, const std::wstring& method, int kind, int timeoutMs,
                          const std::string& body, T* owner, void (PB::*poster)(ZTWebCallbackBase*),
                          void (HB::*handler)(int, std::string&, intptr_t), intptr_t context) {
    return Enqueue(url, method, kind, timeoutMs, body, new ZTAnyUICallback<T>(owner, poster, handler), context);
  }
  // The reply body goes to a new file at destinationPath (raw bytes) and the handler gets the
  // path in the system code page, or an empty text when the request failed or the file could
  // not be written (a partial file is deleted then): visitor downloads. Such a request is sent
  // to its address as it stands: the agent's name and the service token go to the IM service
  // only, never to a host a visitor named.
  template <class T, class PB, class HB>
  bool AddRequestWithBody(const std::wstring& url, const std::wstring& method, int kind, int timeoutMs,
                          const std::string& body, const std::wstring& destinationPath, T* owner,
                          void (PB::*poster)(ZTWebCallbackBase*), void (HB::*handler)(int, std::string&, intptr_t),
                          intptr_t context) {
    return Enqueue(url, method, kind, timeoutMs, body, new ZTAnyUICallback<T>(owner, poster, handler), context,
                   std::wstring(), 0, destinationPath);
  }
  // The handler runs on the worker thread.
  template <class T, class HB>
  bool AddRequestWithBodyDirect(const std::wstring& url, const std::wstring& method, int kind, int timeoutMs,
                                const std::string& body, T* owner, void (HB::*handler)(int, std::string&, intptr_t),
                                intptr_t context) {
    return Enqueue(url, method, kind, timeoutMs, body, new ZTAnyCallback<T>(owner, handler), context);
  }
  // Any callback (owned from here on), with a further text for the request (its extra headers).
  // delayMs: the request is not performed before that time has passed; the ones queued after it
  // wait with it, as the queue keeps its order. destinationPath: the file that takes the reply
  // body, if any.
  bool Enqueue(const std::wstring& url, const std::wstring& method, int kind, int timeoutMs, const std::string& body,
               ZTWebCallbackBase* callback, intptr_t context, const std::wstring& extraText = std::wstring(),
               int delayMs = 0, const std::wstring& destinationPath = std::wstring());

  std::wstring GetTokenForTest();

  // Time tests on tick counts, safe across the counter's wrap after 49.7 days.
  static bool IsDue(DWORD queuedAt, DWORD now, int delayMs) {
    return delayMs <= 0 || now - queuedAt >= static_cast<DWORD>(delayMs);
  }
  static bool IsRenewalDue(DWORD lastRenewal, DWORD now) { return now - lastRenewal > kTokenRenewalMs; }

 private:
  struct Request {
    int kind;
    int timeoutMs;
    std::wstring method;
    std::wstring url;
    std::wstring extraText;
    std::wstring destinationPath;
    std::string body;
    intptr_t context;
    ZTWebCallbackBase* callback;
    int delayMs;
    DWORD queuedAt;
  };

  // Waits until the request is due; false when the worker is stopped meanwhile.
  bool WaitUntilDue(const Request& request);

  static DWORD WINAPI ThreadStart(LPVOID self);
  void RequestThread();
  // Fetches a random value and derives a new token; false (token unchanged) on a bad reply.
  bool RenewToken(std::string* badReply);
  static void Finish(Request* request, const std::string& body);

  std::atomic<bool> m_running{false};
  DWORD m_requestTimeoutMs = 0;
  DWORD m_requestStart = 0;
  std::wstring m_companyId, m_userId, m_userName, m_key;
  std::wstring m_token;
  std::string m_narrowKey;
  std::wstring m_apiBase;
  HANDLE m_wakeEvent = nullptr;
  HANDLE m_thread = nullptr;
  CRITICAL_SECTION m_queueLock;
  std::vector<Request*> m_queue;
};
