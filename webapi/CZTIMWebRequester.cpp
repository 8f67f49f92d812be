/*
 * Sends web requests one after another from a single worker thread and hands each reply to the
 * callback queued with it. Enqueue appends to m_queue and signals m_wakeEvent; RequestThread takes
 * the front entry, waits out its delay, gets a token if none is held, performs the request and
 * ends it through Finish. The critical section guards the queue and the token and is not held
 * during network calls or callbacks. Requests may be queued before Start, and those still waiting
 * at Stop remain until a later Start or the destructor.
 */
#include "webapi/CZTIMWebRequester.h"

#include <atomic>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "transport/http_helpers.h"

namespace {

// Shared by all requesters of the process, so their requests draw from one sequence, which begins
// at 1.
std::atomic<unsigned> g_sendIndex{0};
const wchar_t* const kRandomPath = L"/vmt2016/ztapi/getrand.php";
const char kResultPrefix[] = "APIResult;";
constexpr DWORD kIdleWaitMs = 1000;
const wchar_t* const kDefaultApiBase = L"https://127.0.0.1";

void WriteIMWebLog(const std::wstring& text) { WriteLog(text, L"imweb"); }

// sizeof counts the terminating zero, hence the minus one: ten characters are compared. A shorter
// reply does not match.
bool HasResultPrefix(const std::string& reply) { return reply.compare(0, sizeof kResultPrefix - 1, kResultPrefix) == 0; }

// The host part of a URL: after "://", up to the first ":" or else the first "/".
std::wstring HostOf(const std::wstring& url) {
  size_t start = url.find(L"://");
  start = start == std::wstring::npos ? 0 : start + 3;
  size_t colon = url.find(L':', start);
  size_t end = colon != std::wstring::npos ? colon : url.find(L'/', start);
  return url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

}  // namespace

CZTIMWebRequester::CZTIMWebRequester() : m_apiBase(kDefaultApiBase) { InitializeCriticalSection(&m_queueLock); }

CZTIMWebRequester::~CZTIMWebRequester() {
  Stop();
  // Requests the worker never took are released with their callbacks, unanswered.
  for (Request* request : m_queue) {
    delete request->callback;
    delete request;
  }
  m_queue.clear();
  DeleteCriticalSection(&m_queueLock);
}

// Call it before Start, since the worker reads m_apiBase without the lock.
void CZTIMWebRequester::SetApiBase(const std::wstring& base) { m_apiBase = base; }

bool CZTIMWebRequester::Start(const std::wstring& companyId, const std::wstring& clientId, const std::wstring& userName,
                              const std::wstring& key) {
  EnterCriticalSection(&m_queueLock);
  // A second Start changes nothing: the new names and key are ignored while the worker runs.
  if (m_running) {
    LeaveCriticalSection(&m_queueLock);
    return true;
  }
  m_companyId = companyId;
  m_userId = clientId;
  m_userName = userName;
  m_key = key;
  m_narrowKey = WideToAnsi(key);
  // An auto-reset event stays signalled until one wait takes it, so a request queued while the
  // worker is busy still wakes it later.
  m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_running = m_wakeEvent != nullptr;
  if (m_running) m_thread = CreateThread(nullptr, 0, &CZTIMWebRequester::ThreadStart, this, 0, nullptr);
  // Covers both failures, no event and no thread, and leaves the object as if Start had not been
  // called.
  if (!m_thread) {
    m_running = false;
    if (m_wakeEvent) CloseHandle(m_wakeEvent);
    m_wakeEvent = nullptr;
  }
  const bool started = m_running;
  LeaveCriticalSection(&m_queueLock);
  if (!started) WriteIMWebLog(L"IM request worker not started");
  return started;
}

// The flag falls before the event is set, so the woken worker finds it false. The lock is released
// before the wait because the worker needs it to finish. Never call this from a callback:
// callbacks run on the worker, which would then wait for itself.
void CZTIMWebRequester::Stop() {
  EnterCriticalSection(&m_queueLock);
  if (!m_running) {
    LeaveCriticalSection(&m_queueLock);
    return;
  }
  m_running = false;
  LeaveCriticalSection(&m_queueLock);
  SetEvent(m_wakeEvent);
  // The worker may be inside a request; its own time-out bounds the wait.
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  CloseHandle(m_wakeEvent);
  m_thread = nullptr;
  m_wakeEvent = nullptr;
}

// The next request that needs a token finds it empty and fetches a new one first.
void CZTIMWebRequester::ClearToken() {
  EnterCriticalSection(&m_queueLock);
  m_token.clear();
  LeaveCriticalSection(&m_queueLock);
}

std::wstring CZTIMWebRequester::GetTokenForTest() {
  EnterCriticalSection(&m_queueLock);
  std::wstring token = m_token;
  LeaveCriticalSection(&m_queueLock);
  return token;
}

// "/a" becomes "/a?SendIndex=1" and "/a?b=2" becomes "/a?b=2&SendIndex=1". RequestThread relies on
// the "?" being present when it appends further fields with "&".
void CZTIMWebRequester::AppendSendIndex(std::wstring& url) {
  if (url.find(L'?') == std::wstring::npos) url += L"?";
  else if (url.back() != L'?') url += L"&";
  url += L"SendIndex=" + std::to_wstring(++g_sendIndex);
}

bool CZTIMWebRequester::Enqueue(const std::wstring& url, const std::wstring& method, int kind, int timeoutMs,
                                const std::string& body, ZTWebCallbackBase* callback, intptr_t context,
                                const std::wstring& extraText, int delayMs, const std::wstring& destinationPath) {
  // On false the callback still belongs to the caller. On true it belongs to the queue, and Finish
  // or the destructor deletes it.
  if (!callback) return false;
  auto* request = new Request{kind,     timeoutMs, method,   url,  extraText, destinationPath, body,
                              context, callback,  delayMs > 0 ? delayMs : 0, GetTickCount()};
  // A download into a file fetches someone else's address (a visitor's file): it goes as it
  // stands, without the send index, the agent's name or the service token.
  if (destinationPath.empty()) AppendSendIndex(request->url);
  EnterCriticalSection(&m_queueLock);
  m_queue.push_back(request);
  HANDLE wake = m_wakeEvent;
  LeaveCriticalSection(&m_queueLock);
  if (wake) SetEvent(wake);
  return true;
}

DWORD WINAPI CZTIMWebRequester::ThreadStart(LPVOID self) {
  static_cast<CZTIMWebRequester*>(self)->RequestThread();
  return 0;
}

bool CZTIMWebRequester::RenewToken(std::string* badReply) {
  m_requestTimeoutMs = kDefaultTimeoutMs;
  m_requestStart = GetTickCount();
  const std::wstring url = m_apiBase + kRandomPath;
  const std::string reply = HttpGet(url, L"", kDefaultTimeoutMs);
  // At least one character must follow the prefix, so fewer than 11 in total is refused.
  if (!HasResultPrefix(reply) || reply.size() < sizeof kResultPrefix) {
    if (badReply) *badReply = reply;
    return false;
  }
  // Drops the prefix and the last character: a reply of 14 characters, "APIResult;abc;", gives the
  // 3 characters "abc".
  const std::string randomValue = reply.substr(sizeof kResultPrefix - 1, reply.size() - sizeof kResultPrefix);
  // The token hashes the random value's own hash joined with the key, so the key itself is not
  // part of it.
  const std::wstring token = AnsiToWide(Md5Hex(Md5Hex(randomValue) + m_narrowKey));
  EnterCriticalSection(&m_queueLock);
  m_token = token;
  LeaveCriticalSection(&m_queueLock);
  return true;
}

bool CZTIMWebRequester::WaitUntilDue(const Request& request) {
  while (m_running) {
    const DWORD now = GetTickCount();
    if (IsDue(request.queuedAt, now, request.delayMs)) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD left = static_cast<DWORD>(request.delayMs) - (now - request.queuedAt);
    // Enqueue signals this event as well, so a wake-up need not mean the time has come, and the
    // loop checks again. No request is lost by taking the signal here, since the worker looks at
    // the queue before it next waits.
    WaitForSingleObject(m_wakeEvent, left < kIdleWaitMs ? left : kIdleWaitMs);
  }
  return false;
}

// Runs on the worker without the lock, so a callback may call Enqueue. The request and its
// callback are gone afterwards.
void CZTIMWebRequester::Finish(Request* request, const std::string& body) {
  request->callback->OnResult(request->kind, body, request->context);
  delete request->callback;
  delete request;
}

void CZTIMWebRequester::RequestThread() {
  DWORD lastRenewal = 0;
  while (m_running) {
    EnterCriticalSection(&m_queueLock);
    const bool empty = m_queue.empty();
    LeaveCriticalSection(&m_queueLock);
    if (empty) {
      const DWORD wait = WaitForSingleObject(m_wakeEvent, kIdleWaitMs);
      if (!m_running) return;
      if (wait == WAIT_TIMEOUT) {
        if (IsRenewalDue(lastRenewal, GetTickCount())) {
          // A failed renewal leaves lastRenewal as it was, so the check is repeated after the next
          // idle wait.
          if (RenewToken(nullptr)) lastRenewal = GetTickCount();
        }
        m_requestTimeoutMs = 0;
        m_requestStart = 0;
        continue;
      }
    }
    if (!m_running) return;
    EnterCriticalSection(&m_queueLock);
    Request* request = nullptr;
    if (!m_queue.empty()) {
      request = m_queue.front();
      m_queue.erase(m_queue.begin());
    }
    LeaveCriticalSection(&m_queueLock);
    // The queue can be empty despite a signal, when the request behind it was already taken on an
    // earlier pass.
    if (!request) continue;
    // A delayed request at the front also holds back those behind it. If Stop cuts the wait short,
    // the request returns to the front and the order is kept.
    if (!WaitUntilDue(*request)) {
      EnterCriticalSection(&m_queueLock);
      m_queue.insert(m_queue.begin(), request);
      LeaveCriticalSection(&m_queueLock);
      return;
    }
    const bool plain = !request->destinationPath.empty();
    EnterCriticalSection(&m_queueLock);
    const bool needToken = !plain && m_token.empty();
    LeaveCriticalSection(&m_queueLock);

    if (needToken) {
      std::string badReply;
      if (!RenewToken(&badReply)) {
        WriteIMWebLog(L"getrand, Recv Data Format Error:\r\n" + MaskSecrets(Utf8ToWide(badReply)));
        // Without a token the request is not sent, and its callback gets an empty body.
        Finish(request, std::string());
        continue;
      }
      if (!m_running) {
        // Not performed: it goes back to the front and is released with the queue.
        EnterCriticalSection(&m_queueLock);
        m_queue.insert(m_queue.begin(), request);
        LeaveCriticalSection(&m_queueLock);
        return;
      }
    }

    EnterCriticalSection(&m_queueLock);
    // A copy, so that ClearToken cannot change the token while the URL is built.
    const std::wstring token = m_token;
    LeaveCriticalSection(&m_queueLock);
    // Every value is form-encoded, so that no name or token can change the request.
    std::wstring url = request->url;
    if (!plain) {
      if (!m_userId.empty()) url += L"&UserID=" + UrlEncodeW(m_userId) + L"&UserName=" + UrlEncodeW(m_userName);
      url += L"&PassPhrase2=" + UrlEncodeW(token) + L"&version=" + UrlEncodeW(GetAppVersion());
    }

    // The cast keeps the comparison signed, so a negative time-out counts as too small and gets
    // the default, as zero does.
    m_requestTimeoutMs = request->timeoutMs < static_cast<int>(kMinTimeoutMs) ? kDefaultTimeoutMs
                                                                             : static_cast<DWORD>(request->timeoutMs);
    m_requestStart = GetTickCount();
    std::wstring sendLine = L"Send \r\n" + MaskSecrets(url);
    if (!request->body.empty()) sendLine += L"\r\n" + MaskSecrets(Utf8ToWide(request->body));
    WriteIMWebLog(sendLine);
    std::string reply;
    if (request->destinationPath.empty()) {
      reply = HttpRequest(url, request->method, m_requestTimeoutMs, HostOf(url), request->body, request->extraText);
      WriteIMWebLog(L"Recv\r\n" + MaskSecrets(Utf8ToWide(reply)) + L"\r\n");
    } else {
      reply = HttpRequestToFile(url, request->method, m_requestTimeoutMs, HostOf(url), request->body,
                                request->destinationPath);
      WriteIMWebLog(L"Recv into " + request->destinationPath + (reply.empty() ? L" failed" : L"") + L"\r\n");
    }
    // Must come last among the uses of request, which it deletes.
    Finish(request, reply);
    m_requestTimeoutMs = 0;
    m_requestStart = 0;
  }
}
