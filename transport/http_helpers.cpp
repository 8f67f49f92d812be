/*
 * Runs blocking HTTP transfers on libcurl and builds the memory, file, bounded and background
 * forms on them. A public call hands a BodySink to Perform, which drives one easy handle through
 * its own multi handle while a RequestMonitor thread watches the time-out. OnHeader records status
 * and date in an Exchange, and OnBody passes the body chunks with that status to the sink. A sink
 * that refuses a chunk aborts the transfer, and its own flags say why. Background downloads take
 * the same path on detached threads, counted in one shared DownloadWorkers so that a shutdown can
 * wait for them.
 */
#include "transport/http_helpers.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <functional>
#include <mutex>
#include <thread>

#include "transport/transport_log.h"

namespace {

// A reply held in memory larger than this is refused: nothing the programs fetch comes near it,
// and a hostile server must not make the process grow without bound.
constexpr size_t kMaxReplyBytes = 32 * 1024 * 1024;
constexpr long kMaxPollMs = 1000;

// Converts in two passes: the first call returns the byte count, the second fills a string of that
// size. A failed conversion gives an empty string, just as empty input does.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string Ansi(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// curl_global_init has to run before other curl calls; with call_once, threads arriving during the
// first call wait until it has finished.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the reply body goes. Returning false from Write stops the transfer.
struct BodySink {
  virtual ~BodySink() = default;
  virtual bool Write(long status, const char* data, size_t size) = 0;
};

struct MemorySink : BodySink {
  std::string body;
  bool tooLarge = false;
  bool Write(long, const char* data, size_t size) override {
    // The chunk that would cross the limit is refused whole; the flag is needed because curl
    // reports the abort as a mere write error.
    if (body.size() + size > kMaxReplyBytes) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  }
};

// Writes the body of a 200 reply to a new file, created at the first byte (or at the end for an
// empty body); any other status writes nothing.
struct FileSink : BodySink {
  std::wstring path;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool failed = false;
  // 0: no limit; else a body of more bytes ends the transfer with tooLarge.
  size_t limit = 0;
  // Bytes accepted so far, counted before they reach the disk. It never exceeds a non-zero limit,
  // so limit - written cannot wrap around.
  size_t written = 0;
  bool tooLarge = false;
  explicit FileSink(std::wstring p) : path(std::move(p)) {}
  ~FileSink() override { Close(); }
  bool Open() {
    if (file != INVALID_HANDLE_VALUE) return true;
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    failed = file == INVALID_HANDLE_VALUE;
    return !failed;
  }
  bool Write(long status, const char* data, size_t size) override {
    if (status != 200) return true;
    // With limit 10 and 6 bytes written, a chunk of 4 passes and one of 5 is refused; subtracting
    // avoids an overflowing sum.
    if (limit != 0 && size > limit - written) {
      tooLarge = true;
      return false;
    }
    written += size;
    if (!Open()) return false;
    // Hides the member of the same name: this is the count of the current WriteFile call, and a
    // short write is a failure too.
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written != size) {
      failed = true;
      return false;
    }
    return true;
  }
  void Close() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
  // Deletes the file only while this sink holds it open, so an older file that Open could not
  // replace stays. The handle is closed first, as a file opened without sharing cannot be deleted
  // while open.
  void Discard() {
    bool existed = file != INVALID_HANDLE_VALUE;
    Close();
    if (existed) DeleteFileW(path.c_str());
  }
};

struct Exchange {
  BodySink* sink = nullptr;
  long status = 0;
  std::string dateHeader;
};

// Returning fewer bytes than were offered makes curl abort with a write error, which is how a
// sink's false stops the transfer. The status is known by now, as the headers come before the
// body.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  return ex->sink->Write(ex->status, data, bytes) ? bytes : 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  std::string line(data, bytes);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, for instance) starts a new set of headers.
    size_t blank = line.find(' ');
    // In "HTTP/1.1 200 OK" the blank is at index 8 and parsing starts at 9, giving 200; a status
    // line without a blank gives 0.
    ex->status = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    ex->dateHeader.clear();
  } else if (line.size() > 5 && strncasecmp(line.c_str(), "date:", 5) == 0) {
    // 5 is the length of "date:". A header without a value, "Date:" and CR LF, gives start 5 and
    // end 4, so dateHeader stays empty.
    size_t start = line.find_first_not_of(" \t", 5);
    size_t end = line.find_last_not_of("\r\n \t");
    if (start != std::string::npos && end != std::string::npos && end >= start)
      ex->dateHeader = line.substr(start, end - start + 1);
  }
  return bytes;
}

// What Perform reports. completed says nothing about the status: a 404 with its whole body is
// completed too. Otherwise error holds the text for the log.
struct Outcome {
  bool completed = false;  // a whole reply arrived
  bool timedOut = false;
  long status = 0;
  std::string dateHeader;
  std::string error;
};

// Ends the request when the time-out passes: it wakes the transfer loop, which then gives up.
class RequestMonitor {
 public:
  RequestMonitor(CURLM* multi, DWORD timeoutMs) : multi_(multi) {
    thread_ = std::thread([this, timeoutMs] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; })) {
        expired_ = true;
        curl_multi_wakeup(multi_);
      }
    });
  }
  // done_ is set under the mutex so that the thread cannot miss it between its test and its sleep.
  // After the join no curl_multi_wakeup can be under way, so the multi handle may be freed.
  ~RequestMonitor() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool expired() const { return expired_.load(); }

 private:
  CURLM* multi_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::thread thread_;
};

std::string BuildUrl(const std::wstring& url, const std::wstring& host) {
  if (url.find(L"://") != std::wstring::npos || host.empty()) return Utf8(url);
  std::wstring path = url;
  if (path.empty() || path[0] != L'/') path = L"/" + path;
  return "http://" + Utf8(host) + Utf8(path);
}

// Splits at each CR or LF, so "A: 1", CR LF, "B: 2" gives the two headers with an empty piece
// between them, which is skipped. Lines without a colon are dropped. The caller frees the list,
// which is null when no line qualified.
curl_slist* BuildHeaders(const std::wstring& extraText) {
  curl_slist* list = nullptr;
  std::string text = Utf8(extraText);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.find(':') != std::string::npos) list = curl_slist_append(list, line.c_str());
    start = end + 1;
  }
  return list;
}

// Runs one transfer to its end on the calling thread and leaves logging to the caller. Redirects
// are not followed, curl's default, so a 302 is a final status.
Outcome Perform(const std::wstring& url, const std::wstring& method, DWORD timeoutMs, const std::wstring& host,
                const std::string& body, const std::wstring& extraText, BodySink& sink) {
  InitCurlOnce();
  Outcome out;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    out.error = "cannot create a request";
    return out;
  }
  Exchange ex;
  ex.sink = &sink;
  const std::string fullUrl = BuildUrl(url, host);
  std::string verb = Utf8(method);
  if (verb.empty()) verb = body.empty() ? "GET" : "POST";
  curl_slist* headers = BuildHeaders(extraText);

  curl_easy_setopt(easy, CURLOPT_URL, fullUrl.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Only web protocols, and never a proxy from the environment: a request goes where it says.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (verb == "GET" && body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    // curl keeps a pointer to the post data instead of a copy, so body must stay alive until the
    // transfer ends. POSTFIELDS makes the request a POST, and the custom request then replaces
    // just the verb, so a GET with a body still says GET.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  curl_multi_add_handle(multi, easy);

  CURLcode result = CURLE_OK;
  bool finished = false;
  {
    // The block bounds the monitor's life: its thread is joined before the multi handle is cleaned
    // up.
    RequestMonitor monitor(multi, timeoutMs);
    while (!finished) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        // Otherwise result would still be CURLE_OK and the log would show "No error" for a failed
        // request.
        result = CURLE_FAILED_INIT;
        break;
      }
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          finished = true;
        }
      }
      // Tested before the time-out, so a transfer that ends just as the time runs out still
      // counts.
      if (finished) break;
      if (monitor.expired()) {
        out.timedOut = true;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, kMaxPollMs, nullptr);
      if (monitor.expired()) {
        out.timedOut = true;
        break;
      }
    }
  }
  // The easy handle leaves the multi handle before either is freed, and the header list goes after
  // the handle that refers to it.
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  out.status = ex.status;
  out.dateHeader = ex.dateHeader;
  if (out.timedOut) {
    out.error = "time-out after " + std::to_string(timeoutMs) + " ms";
  } else if (finished && result == CURLE_OK) {
    out.completed = true;
  } else {
    out.error = curl_easy_strerror(result);
  }
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

void LogFailure(const std::wstring& url, const Outcome& out) {
  TransportLog(L"http request failed: " + url + L" (" + Wide(out.error) + L")");
}

// Workers of HttpGetAsync still running; the process waits for them before it ends.
struct DownloadWorkers {
  std::mutex mutex;
  std::condition_variable cv;
  int running = 0;
  ~DownloadWorkers() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [this] { return running == 0; });
  }
};

DownloadWorkers& Workers() {
  static DownloadWorkers workers;
  return workers;
}

// Days from 1899-12-30 (the OLE epoch) to 1970-01-01.
constexpr double kOleDaysToUnixEpoch = 25569.0;

}  // namespace

std::string HttpRequest(const std::wstring& url, const std::wstring& method, DWORD timeoutMs,
                        const std::wstring& host, const std::string& body, const std::wstring& extraText) {
  MemorySink sink;
  Outcome out = Perform(url, method, timeoutMs, host, body, extraText, sink);
  // The refused chunk also leaves completed false, so this is tested first to log the real cause.
  if (sink.tooLarge) {
    TransportLog(L"http reply too large, dropped: " + url);
    return {};
  }
  if (!out.completed) {
    LogFailure(url, out);
    return {};
  }
  if (out.status != 200)
    TransportLog(L"http status " + std::to_wstring(out.status) + L" (not 200) from " + url);
  return sink.body;
}

std::string HttpRequestToFile(const std::wstring& url, const std::wstring& method, DWORD timeoutMs,
                              const std::wstring& host, const std::string& body, const std::wstring& filePath) {
  // Unlike the download worker this form keeps the body of any status, as the caller asked for it.
  struct AnyStatusFileSink : FileSink {
    using FileSink::FileSink;
    bool Write(long, const char* data, size_t size) override { return FileSink::Write(200, data, size); }
  } sink(filePath);
  Outcome out = Perform(url, method, timeoutMs, host, body, L"", sink);
  if (!out.completed || sink.failed) {
    if (sink.failed) TransportLog(L"http reply not written, cannot write the file " + filePath);
    else LogFailure(url, out);
    sink.Discard();
    return {};
  }
  if (out.status != 200)
    TransportLog(L"http status " + std::to_wstring(out.status) + L" (not 200) from " + url);
  // An empty body leaves no file yet, so it is created here; after a body this finds it open.
  if (!sink.Open()) {
    TransportLog(L"http reply not written, cannot create the file " + filePath);
    return {};
  }
  sink.Close();
  return Ansi(filePath);
}

std::string HttpGet(const std::wstring& url, const std::wstring& extraText, DWORD timeoutMs, const std::string& body) {
  return HttpRequest(url, L"GET", timeoutMs, L"", body, extraText);
}

bool HttpGetBounded(const std::wstring& url, DWORD timeoutMs, size_t maxBytes, std::string* body) {
  std::wstring scheme = url.substr(0, 8);
  for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (scheme.compare(0, 7, L"http://") != 0 && scheme.compare(0, 8, L"https://") != 0) {
    TransportLog(L"http request refused, not an http or https address: " + url.substr(0, 200));
    return false;
  }
  struct BoundedSink : BodySink {
    size_t limit = 0;
    std::string body;
    bool tooLarge = false;
    bool Write(long, const char* data, size_t size) override {
      // body never grows past limit, so the subtraction cannot wrap. The status is not looked at,
      // so a large error page is refused for its size too. Unlike in FileSink, limit 0 refuses any
      // non-empty body.
      if (size > limit - body.size()) {
        tooLarge = true;
        return false;
      }
      body.append(data, size);
      return true;
    }
  } sink;
  sink.limit = maxBytes;
  Outcome out = Perform(url, L"GET", timeoutMs, L"", std::string(), L"", sink);
  if (sink.tooLarge) {
    TransportLog(L"http reply over " + std::to_wstring(maxBytes) + L" bytes, dropped: " + url);
    return false;
  }
  if (!out.completed) {
    LogFailure(url, out);
    return false;
  }
  if (out.status != 200) {
    TransportLog(L"http status " + std::to_wstring(out.status) + L" (not 200) from " + url);
    return false;
  }
  if (body) *body = std::move(sink.body);
  return true;
}

namespace {

// The worker of both asynchronous downloads. bounded: at most maxBytes, and every outcome is
// reported (the plain form does not report a status other than 200).
bool StartDownload(const std::wstring& url, const std::wstring& filePath, size_t maxBytes, bool bounded,
                   CZTDownloadFileCallback* callback, void* userData) {
  constexpr DWORD kDownloadTimeoutMs = 60000;
  DownloadWorkers& workers = Workers();
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    // Counted before the thread exists, so a wait begun right after this call cannot see 0 while
    // the download is about to start.
    ++workers.running;
  }
  // The strings are captured by value because the worker outlives this call. callback and userData
  // are raw pointers that must stay valid until the report is made.
  auto work = [url, filePath, maxBytes, bounded, callback, userData, &workers] {
    FileSink sink(filePath);
    sink.limit = maxBytes;
    Outcome out = Perform(url, L"GET", kDownloadTimeoutMs, L"", std::string(), L"", sink);
    if (sink.tooLarge) {
      TransportLog(L"download over " + std::to_wstring(maxBytes) + L" bytes, dropped: " + url);
      sink.Discard();
      if (callback) callback->OnDownloaded(0, 0, userData);
    } else if (out.completed && out.status != 200) {
      TransportLog(L"Status code is not 200: " + std::to_wstring(out.status) + L" " + url);
      sink.Discard();
      if (bounded && callback) callback->OnDownloaded(0, 0, userData);
    } else if (!out.completed || sink.failed || !sink.Open()) {
      // The Open in the condition creates the file for an empty 200 reply and is reached only
      // after a completed transfer. If it fails it sets failed, so the message names the file and
      // not the network.
      if (sink.failed) TransportLog(L"download not written, cannot write the file " + filePath);
      else LogFailure(url, out);
      sink.Discard();
      if (callback) callback->OnDownloaded(0, 0, userData);
    } else {
      sink.Close();
      if (callback) callback->OnDownloaded(1, 0, userData);
    }
    // The count drops after the callback has returned, so once a wait sees 0 no callback is still
    // running. The callback runs without this lock.
    std::lock_guard<std::mutex> lock(workers.mutex);
    --workers.running;
    workers.cv.notify_all();
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(workers.mutex);
    // No worker will lower the count in this case, so it is taken back here.
    --workers.running;
    TransportLog(L"download worker not started: " + url);
    return false;
  }
  return true;
}

}  // namespace

bool HttpGetAsync(const std::wstring& url, const std::wstring& filePath, CZTDownloadFileCallback* callback,
                  int /*reserved*/, void* userData) {
  return StartDownload(url, filePath, 0, false, callback, userData);
}

bool HttpGetAsyncBounded(const std::wstring& url, const std::wstring& filePath, size_t maxBytes,
                         CZTDownloadFileCallback* callback, void* userData) {
  return StartDownload(url, filePath, maxBytes, true, callback, userData);
}

bool WaitForHttpDownloads(DWORD timeoutMs) {
  DownloadWorkers& workers = Workers();
  std::unique_lock<std::mutex> lock(workers.mutex);
  // The mutex is given up during the sleep, which lets finishing workers lower the count.
  // Downloads started meanwhile are waited for too.
  return workers.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return workers.running == 0; });
}

bool HttpGetServerTime(const std::wstring& url, DWORD timeoutMs, ZTOleDate* serverTime) {
  MemorySink sink;
  // The status is not tested: a 404 with a Date header serves as well. The body is received and
  // dropped.
  Outcome out = Perform(url, L"GET", timeoutMs, L"", std::string(), L"", sink);
  if (!out.completed) {
    LogFailure(url, out);
    return false;
  }
  const time_t when = curl_getdate(out.dateHeader.c_str(), nullptr);
  if (out.dateHeader.empty() || when < 0) {
    TransportLog(L"server time: no readable Date header from " + url);
    return false;
  }
  std::tm local{};
  localtime_r(&when, &local);
  // The OLE date counts local days, so the zone's offset is folded in before dividing.
  const double localSeconds = static_cast<double>(when) + static_cast<double>(local.tm_gmtoff);
  // For instance, when = 129600 on a machine at UTC gives 25569 + 1.5 = 25570.5, noon on 2 January
  // 1970; at UTC+1 it is 1/24 more.
  if (serverTime) *serverTime = kOleDaysToUnixEpoch + localSeconds / 86400.0;
  return true;
}
