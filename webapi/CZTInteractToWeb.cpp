/*
 * Performs HTTP/1.0 requests for several owners, one connection each, and queues the results for
 * the thread that calls ProcessResults. AddRequest stores a job; the request thread resolves its
 * host, fetches a token per host where a token rule is set, and opens an exchange. Completion
 * workers feed the reply to the exchange's parser and turn an ended exchange into a completion,
 * from which the request thread makes a result, a try on the built-in host or the release of jobs
 * waiting for a token. lock_ guards the shared state and is let go for lookups, closes and
 * callbacks.
 */
#include "webapi/CZTInteractToWeb.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "webapi/CZTInteractToWebGetData.h"
#include "webapi/ZTHttpReplyParser.h"
#include "webapi/web_log.h"
#include "webapi/web_reply.h"

namespace {

using Clock = std::chrono::steady_clock;
// Requests (token fetches included) on the wire at once; more wait in the queue.
constexpr size_t kMaxExchanges = 8;
// The request thread checks its time-outs at least this often, whatever else happens.
constexpr auto kMaxSleep = std::chrono::milliseconds(1000);
constexpr int kDefaultPort = 80;

// "name", "name:port", "[v6]" or "[v6]:port".
bool SplitHost(const std::string& host, std::string& name, int& port) {
  port = kDefaultPort;
  std::string portText;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return false;
    // For "[::1]:8080" close is 4, so the name is "::1" and the port text starts at index 6.
    name = host.substr(1, close - 1);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      portText = host.substr(close + 2);
    }
  } else {
    // A v6 address without brackets is refused: "::1" leaves an empty name and "fe80::1" the port
    // text ":1". "name:" keeps the default port.
    size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string::npos) portText = host.substr(colon + 1);
  }
  if (name.empty()) return false;
  if (!portText.empty()) {
    // At most five digits reach stoi, so it can neither throw nor overflow; the range test then
    // refuses values such as 70000.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(portText);
    if (port <= 0 || port > 65535) return false;
  }
  return true;
}

// Gives the first address found, v4 or v6, in numeric form, or an empty text when the lookup
// fails. It blocks, so it is called without the lock.
std::string ResolveNumeric(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
  char text[NI_MAXHOST] = {};
  std::string out;
  if (getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) out = text;
  freeaddrinfo(found);
  return out;
}

// "http://host[:port]/path?query" -> host and target.
bool SplitUrl(const std::string& url, std::string& host, std::string& target) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  size_t slash = url.find('/', scheme.size());
  host = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
  target = slash == std::string::npos ? "/" : url.substr(slash);
  return !host.empty();
}

// "/a" with "t=1" becomes "/a?t=1", "/a?x=1" becomes "/a?x=1&t=1", and "/a?" gets no extra "&".
std::string AppendQuery(const std::string& target, const std::string& params) {
  if (params.empty()) return target;
  if (target.find('?') == std::string::npos) return target + "?" + params;
  const char last = target.back();
  return target + (last == '?' || last == '&' ? "" : "&") + params;
}

}  // namespace

// One request from AddRequest until its result, owned by jobs_. It goes from queued to in flight,
// with a wait for the token in between if its host has none yet, and back to queued after a
// failover. hostIndex only moves from 0 to 1, so a job changes hosts at most once.
struct CZTInteractToWeb::Job {
  CZTInteractToWebGetData* owner = nullptr;
  ZTWebRequestSpec spec;
  int hostIndex = 0;  // 0 the server, 1 the built-in host
  enum Phase { kQueued, kWaitingToken, kInFlight } phase = kQueued;
  std::string waitingHost;  // the host whose token it waits for
  bool cancelled = false;
};

// One connection, from the connect to its end. While it is open it is owned by exchanges_ under
// its socket id, and afterwards by a Completion.
struct CZTInteractToWeb::Exchange {
  CQBSocketId socket = 0;
  Job* job = nullptr;  // null for a token fetch
  std::string host;
  std::string bytes;
  ZTHttpReplyParser parser;
  Clock::time_point deadline;
};

// An ended exchange on its way to the request thread, which alone decides what becomes of the job.
struct CZTInteractToWeb::Completion {
  std::unique_ptr<Exchange> exchange;
  Outcome outcome;
  std::string error;
};

CZTInteractToWeb::CZTInteractToWeb(const std::wstring& host, bool customerServer, int /*reserved*/)
    : customerServer_(customerServer), server_(host) {
  if (!customerServer_) tokenRule_ = std::make_shared<CZTMd5TokenRule>(L"");
}

CZTInteractToWeb::~CZTInteractToWeb() { Stop(); }

void CZTInteractToWeb::SetCallback(CZTInteractToWebCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = callback;
}

void CZTInteractToWeb::SetUserName(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(lock_);
  userName_ = name;
}

void CZTInteractToWeb::SetVendorAndSupportId(const std::wstring& vendorId, const std::wstring& supportId) {
  std::lock_guard<std::mutex> guard(lock_);
  vendorId_ = vendorId;
  supportId_ = supportId;
}

std::wstring CZTInteractToWeb::GetUserName() const {
  std::lock_guard<std::mutex> guard(lock_);
  return userName_;
}

std::wstring CZTInteractToWeb::GetVendorId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return vendorId_;
}

std::wstring CZTInteractToWeb::GetSupportId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return supportId_;
}

// Jobs still queued for the server take the new host, as it is read when they are dispatched;
// exchanges already open finish with the old one.
void CZTInteractToWeb::SetServer(const std::wstring& host) {
  std::lock_guard<std::mutex> guard(lock_);
  server_ = host;
  addresses_.clear();  // looked up again, so that a moved server is found
  wakeAsked_ = true;
  wake_.notify_all();
}

std::wstring CZTInteractToWeb::GetServer() const {
  std::lock_guard<std::mutex> guard(lock_);
  return server_;
}

void CZTInteractToWeb::SetBuiltInHost(const std::wstring& host) {
  std::lock_guard<std::mutex> guard(lock_);
  builtInHost_ = host;
}

void CZTInteractToWeb::SetTimeout(DWORD timeoutMs) {
  std::lock_guard<std::mutex> guard(lock_);
  // Zero selects the default. Exchanges already open keep the deadline they were given.
  timeoutMs_ = timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
}

void CZTInteractToWeb::SetTokenRule(std::unique_ptr<CZTWebTokenRule> rule) {
  std::lock_guard<std::mutex> guard(lock_);
  tokenRule_ = std::move(rule);
  // Tokens derived with the former rule are dropped, so the next request to each host fetches a
  // new one.
  tokens_.clear();
}

bool CZTInteractToWeb::IsRunning() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

// Starting a running client succeeds without effect. The workers come first because the request
// thread uses iocp_; the thread's first lock waits until this method has returned.
bool CZTInteractToWeb::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (running_) return true;
  auto iocp = std::make_unique<CQBIOCPClient>();
  if (!iocp->Start()) {
    WebLog(L"web client: completion workers not started");
    return false;
  }
  iocp_ = std::move(iocp);
  // Reset here so that the client can be started again after a Stop.
  stopping_ = false;
  running_ = true;
  try {
    thread_ = std::thread(&CZTInteractToWeb::RequestThread, this);
  } catch (const std::system_error&) {
    WebLog(L"web client: request thread not started");
    // Undoes the steps above, so that a later Start finds the state of a stopped client.
    running_ = false;
    iocp_->Stop();
    iocp_.reset();
    return false;
  }
  return true;
}

// Jobs that are unfinished now are dropped without a result, while results already queued stay for
// ProcessResults. It must not be called from OnWebResultReady, which runs on the thread joined
// here.
void CZTInteractToWeb::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    stopping_ = true;
    wake_.notify_all();
  }
  // Joined without the lock, which the request thread needs to see stopping_ and leave its loop.
  if (thread_.joinable()) thread_.join();
  // The workers end after the thread, which has closed every connection.
  iocp_->Stop();
  std::lock_guard<std::mutex> guard(lock_);
  iocp_.reset();
  exchanges_.clear();
  completions_.clear();
  jobs_.clear();
  tokenFetches_.clear();
  running_ = false;
}

// True means queued only; success or failure comes later through the owner's OnWebReply. The spec
// is copied, so the caller's may go at once.
bool CZTInteractToWeb::AddRequest(CZTInteractToWebGetData* owner, const ZTWebRequestSpec& spec) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!running_ || stopping_) {
    WebLog(L"web client not running, request dropped: " + Utf8ToWide(spec.logTarget));
    return false;
  }
  auto job = std::make_unique<Job>();
  job->owner = owner;
  job->spec = spec;
  if (job->spec.logTarget.empty()) job->spec.logTarget = job->spec.target;
  jobs_.push_back(std::move(job));
  // The flag keeps the wake-up when the request thread is busy and not waiting at this moment; the
  // notification alone would be lost then.
  wakeAsked_ = true;
  wake_.notify_all();
  return true;
}

// Afterwards the owner has no result in the queue and gets none from its earlier requests. A
// result that ProcessResults has already taken out is not covered, so an owner about to go should
// cancel on the thread that calls ProcessResults.
void CZTInteractToWeb::CancelRequests(CZTInteractToWebGetData* owner) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if ((*it)->owner != owner) {
      ++it;
    } else if ((*it)->phase == Job::kInFlight) {
      // Its connection still holds a pointer to it: it goes when that ends.
      (*it)->cancelled = true;
      ++it;
    } else {
      // A token fetch under way goes on without this job, as its exchange does not refer to any
      // job.
      it = jobs_.erase(it);
    }
  }
  results_.erase(std::remove_if(results_.begin(), results_.end(), [owner](const auto& r) { return r.first == owner; }),
                 results_.end());
}

void CZTInteractToWeb::ProcessResults() {
  while (true) {
    std::pair<CZTInteractToWebGetData*, ZTWebResult> next;
    {
      // The lock covers only the removal, so a handler may add or cancel requests. Results are
      // taken one by one, so a cancel made in one handler still removes those queued behind it.
      std::lock_guard<std::mutex> guard(lock_);
      if (results_.empty()) return;
      next = std::move(results_.front());
      results_.pop_front();
    }
    if (next.first) next.first->OnWebReply(next.second);
  }
}

// --- completion workers -------------------------------------------------------------------

void CZTInteractToWeb::CompleteLocked(CQBSocketId id, Outcome outcome, const std::string& error) {
  auto it = exchanges_.find(id);
  // A time-out, a finished reply and a close can all report the same socket. The first one moves
  // the exchange out of the map; the later ones find nothing and return here.
  if (it == exchanges_.end()) return;
  Completion done;
  done.exchange = std::move(it->second);
  done.outcome = outcome;
  done.error = error;
  exchanges_.erase(it);
  completions_.push_back(std::move(done));
  wakeAsked_ = true;
  wake_.notify_all();
}

void CZTInteractToWeb::OnConnected(CQBSocketId id, int error) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = exchanges_.find(id);
  // The exchange may have timed out before the connect was reported.
  if (it == exchanges_.end()) return;
  if (error != 0) {
    CompleteLocked(id, Outcome::kConnectFailed, std::string("connect failed: ") + std::strerror(error));
    return;
  }
  if (!iocp_->Send(id, it->second->bytes.data(), it->second->bytes.size()))
    CompleteLocked(id, Outcome::kFailed, "send failed");
}

void CZTInteractToWeb::OnReceived(CQBSocketId id, const char* data, size_t size) {
  bool finished = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = exchanges_.find(id);
    if (it == exchanges_.end()) return;
    // Data may arrive in pieces of any size. While the parser is neither done nor failed, the
    // exchange stays open for more.
    ZTHttpReplyParser::State state = it->second->parser.Feed(data, size);
    if (state == ZTHttpReplyParser::kDone) {
      CompleteLocked(id, Outcome::kReply, "");
      finished = true;
    } else if (state == ZTHttpReplyParser::kFailed) {
      CompleteLocked(id, Outcome::kFailed, it->second->parser.error());
      finished = true;
    }
  }
  // Outside the lock: closing waits for nothing here, as this is the connection's own callback.
  if (finished) iocp_->Close(id);
}

void CZTInteractToWeb::OnClosed(CQBSocketId id, int error) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = exchanges_.find(id);
  if (it == exchanges_.end()) return;
  if (error != 0) {
    CompleteLocked(id, Outcome::kFailed, std::string("connection failed: ") + std::strerror(error));
    return;
  }
  // A close without an error can be the regular end of a reply that states no length, so the
  // parser decides whether what it has is complete.
  if (it->second->parser.Finish() == ZTHttpReplyParser::kDone) CompleteLocked(id, Outcome::kReply, "");
  else CompleteLocked(id, Outcome::kFailed, it->second->parser.error());
}

// --- request thread -----------------------------------------------------------------------

void CZTInteractToWeb::RequestThread() {
  Lock lock(lock_);
  while (!stopping_) {
    ResolveHostsLocked(lock);
    // The lookups let go of the lock, so Stop may have been called meanwhile.
    if (stopping_) break;
    std::vector<CQBSocketId> toClose;
    // Runs before the completions are handled, so that a timed-out request gets its result in this
    // same pass.
    ExpireLocked(toClose);
    bool resultsAdded = HandleCompletionsLocked();
    DispatchLocked();
    resultsAdded = HandleCompletionsLocked() || resultsAdded;  // connects that failed at once
    if (!toClose.empty() || resultsAdded) {
      // The pointer is read under the lock but called without it, so the callback may call this
      // client's methods. Closing happens unlocked too, since the workers' callbacks take the same
      // lock.
      CZTInteractToWebCallback* callback = callback_;
      lock.unlock();
      for (CQBSocketId id : toClose) iocp_->Close(id);
      if (resultsAdded && callback) callback->OnWebResultReady();
      lock.lock();
      // Anything may have changed while unlocked, so a full pass runs again before the thread
      // sleeps.
      continue;
    }
    auto sleep = Clock::now() + kMaxSleep;
    // The thread wakes at the nearest deadline: with an exchange due in 300 ms it sleeps 300 ms
    // and not the full second.
    for (const auto& entry : exchanges_) sleep = std::min(sleep, entry.second->deadline);
    wake_.wait_until(lock, sleep, [this] { return stopping_ || wakeAsked_; });
    // Cleared under the lock just before the next pass, which sees all that was added until now.
    wakeAsked_ = false;
  }
  // The ids are copied because the map may change through the workers once the lock is released.
  std::vector<CQBSocketId> open;
  for (const auto& entry : exchanges_) open.push_back(entry.first);
  lock.unlock();
  for (CQBSocketId id : open) iocp_->Close(id);
}

void CZTInteractToWeb::ResolveHostsLocked(Lock& lock) {
  // Hosts are collected first, since jobs_ may change while the lock is released below; the set
  // looks up a host shared by several jobs once.
  std::set<std::string> wanted;
  for (const auto& job : jobs_) {
    if (job->phase != Job::kQueued || job->cancelled) continue;
    std::string host = HostOfLocked(*job);
    if (!host.empty() && !addresses_.count(host)) wanted.insert(host);
  }
  for (const std::string& host : wanted) {
    // Name lookups may take long: never under the lock, so that no caller waits for them.
    lock.unlock();
    std::string name;
    int port = 0;
    std::string address = SplitHost(host, name, port) ? ResolveNumeric(name) : std::string();
    lock.lock();
    if (address.empty()) WebLog(L"web client: cannot resolve " + Utf8ToWide(host));
    // A failed lookup is stored as an empty address. It stops further lookups of that host until
    // SetServer clears the map, and lets StartExchangeLocked report the failure as a refused
    // connect.
    addresses_[host] = address;
  }
}

std::string CZTInteractToWeb::HostOfLocked(const Job& job) const {
  // A job with an address of its own ignores both the server and the built-in host.
  if (!job.spec.url.empty()) {
    std::string host, target;
    return SplitUrl(job.spec.url, host, target) ? host : std::string();
  }
  return WideToUtf8(job.hostIndex == 0 ? server_ : builtInHost_);
}

// Only a relative request on its first host can move, and only if a built-in host is set that
// differs from the one that failed; a customer server has no fallback.
bool CZTInteractToWeb::CanFailOverLocked(const Job& job, const std::string& failedHost) const {
  // Judged by the host the exchange went to, not by the server now: the server may have been
  // moved (to the built-in host itself) while a connect to the old one was failing.
  return !customerServer_ && job.spec.url.empty() && job.hostIndex == 0 && !builtInHost_.empty() &&
         WideToUtf8(builtInHost_) != failedHost;
}

std::string CZTInteractToWeb::BuildRequestLocked(const Job& job, const std::string& host, std::string& logLine) const {
  std::string target = job.spec.target;
  std::string logTarget = job.spec.logTarget;
  if (!job.spec.url.empty()) {
    std::string ignored;
    SplitUrl(job.spec.url, ignored, target);
    logTarget = target;
  } else if (tokenRule_) {
    auto token = tokens_.find(host);
    // DispatchLocked sends such a job only when its host has a token.
    const std::string value = token == tokens_.end() ? std::string() : token->second;
    const std::string params = tokenRule_->TokenParameters(userName_, value, target);
    target = AppendQuery(target, params);
    // The log shows where the token goes, never the token.
    std::string masked = params;
    // The parameters may hold the token as it is or URL-encoded, so both forms are masked. An
    // empty form is skipped, because find would match it forever.
    for (const std::string& form : {value, UrlEncode(value)}) {
      for (size_t at; !form.empty() && (at = masked.find(form)) != std::string::npos;) masked.replace(at, form.size(), "***");
    }
    logTarget = AppendQuery(logTarget, masked);
  }
  const std::string& method = job.spec.method.empty() ? std::string("GET") : job.spec.method;
  logLine = method + " " + host + logTarget;
  // HTTP/1.0 without keep-alive lets the server close after its reply, which fits one exchange per
  // connection.
  std::string out = method + " " + target + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nUser-Agent: agentdesk\r\n";
  // A POST with an empty body still states its length, as 0. The length counts bytes, not
  // characters.
  if (!job.spec.body.empty() || method == "POST") {
    std::string type = job.spec.contentType;
    if (type.empty()) type = "application/x-www-form-urlencoded";
    out += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(job.spec.body.size()) + "\r\n";
  }
  return out + "\r\n" + job.spec.body;
}

// Takes over the exchange in either case: it ends up in exchanges_ or, when no connect could be
// started, in completions_. Callers may therefore ignore the returned value.
bool CZTInteractToWeb::StartExchangeLocked(std::unique_ptr<Exchange> exchange) {
  std::string name;
  int port = 0;
  const std::string address = addresses_[exchange->host];
  CQBSocketId id = 0;
  if (!address.empty() && SplitHost(exchange->host, name, port)) id = iocp_->Connect(address, port, this);
  // One deadline covers connect, send and reply together.
  exchange->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  if (id == 0) {
    // Refused at once (or no address): treated like a refused connect, so failover applies.
    Completion done;
    done.exchange = std::move(exchange);
    done.outcome = Outcome::kConnectFailed;
    done.error = address.empty() ? "no address" : "connect failed";
    completions_.push_back(std::move(done));
    return false;
  }
  exchange->socket = id;
  // Connect was called under the lock, so a worker reporting this socket waits until the entry is
  // in the map.
  exchanges_[id] = std::move(exchange);
  return true;
}

void CZTInteractToWeb::DispatchLocked() {
  for (auto& job : jobs_) {
    // Completions not yet handled count as well: six open exchanges and two completions make
    // eight, and the remaining jobs stay queued in their order.
    if (exchanges_.size() + completions_.size() >= kMaxExchanges) return;
    if (job->phase != Job::kQueued || job->cancelled) continue;
    const std::string host = HostOfLocked(*job);
    if (!addresses_.count(host)) continue;  // resolved on the next pass
    // A job with its own address never waits for a token, and none is added to its request.
    const bool needsToken = tokenRule_ && job->spec.url.empty() && !tokens_.count(host);
    if (needsToken) {
      job->phase = Job::kWaitingToken;
      job->waitingHost = host;
      // Jobs for the same host share one fetch; the second only waits for it.
      if (tokenFetches_.count(host)) continue;
      tokenFetches_.insert(host);
      auto fetch = std::make_unique<Exchange>();
      fetch->host = host;
      fetch->bytes = "GET " + tokenRule_->RandomPath() + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n";
      WebLog(L"web token request: " + Utf8ToWide(host + tokenRule_->RandomPath()));
      StartExchangeLocked(std::move(fetch));
      continue;
    }
    auto exchange = std::make_unique<Exchange>();
    // The plain pointer stays valid because CancelRequests only marks a job in flight and leaves
    // its removal to the completion.
    exchange->job = job.get();
    exchange->host = host;
    std::string logLine;
    exchange->bytes = BuildRequestLocked(*job, host, logLine);
    WebLog(L"web request " + std::to_wstring(job->spec.requestId) + L": " + MaskSecrets(Utf8ToWide(logLine)));
    job->phase = Job::kInFlight;
    StartExchangeLocked(std::move(exchange));
  }
}

void CZTInteractToWeb::ExpireLocked(std::vector<CQBSocketId>& toClose) {
  const auto now = Clock::now();
  // The ids are collected first, as CompleteLocked erases from the map being walked.
  std::vector<CQBSocketId> expired;
  for (const auto& entry : exchanges_) {
    if (entry.second->deadline <= now) expired.push_back(entry.first);
  }
  for (CQBSocketId id : expired) {
    CompleteLocked(id, Outcome::kTimedOut, "time-out after " + std::to_string(timeoutMs_) + " ms");
    // The socket is closed later, without the lock; the close report then finds no exchange and
    // changes nothing.
    toClose.push_back(id);
  }
}

// Queues the job's result, unless it was cancelled, and destroys the job, so the pointer must not
// be used afterwards. Without a reply only number, context and tag are filled in, and the owner
// learns of the failure from the rest.
void CZTInteractToWeb::FinishJobLocked(Job* job, bool replied, const std::string& body, int status) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
  if (it == jobs_.end()) return;
  if (!job->cancelled) {
    ZTWebResult result;
    result.requestId = job->spec.requestId;
    result.context = job->spec.context;
    result.tag = job->spec.tag;
    if (replied) {
      result.body = body;
      result.status = status;
      if (job->spec.rawReply) result.ok = status == 200;
      else result.ok = webreply::CheckApiReply(body, result.items) && status == 200;
      if (status != 200) WebLog(L"web reply status " + std::to_wstring(status) + L" for request " + std::to_wstring(result.requestId));
      else if (!job->spec.rawReply && body.compare(0, 10, "APIResult;") != 0)
        WebLog(L"web reply without APIResult for request " + std::to_wstring(result.requestId));
    }
    WebLog(L"web result " + std::to_wstring(result.requestId) + (result.ok ? L": ok, " : L": failed, ") +
           std::to_wstring(body.size()) + L" bytes");
    results_.emplace_back(job->owner, std::move(result));
  }
  jobs_.erase(it);
}

// Handles the ended exchanges and returns true if results were queued, so that the ready callback
// is called once for the whole batch.
bool CZTInteractToWeb::HandleCompletionsLocked() {
  bool resultsAdded = false;
  std::vector<Completion> done;
  // Emptying the list also frees the places these exchanges took in the limit of DispatchLocked.
  done.swap(completions_);
  for (Completion& c : done) {
    Exchange& ex = *c.exchange;
    if (c.outcome != Outcome::kReply)
      WebLog(L"web exchange with " + Utf8ToWide(ex.host) + L" failed: " + Utf8ToWide(c.error));
    if (!ex.job) {
      // A token fetch: release or move on the requests that waited for it.
      tokenFetches_.erase(ex.host);
      std::string randomValue, token;
      if (c.outcome == Outcome::kReply && ex.parser.status() == 200 &&
          webreply::ParseRandomValue(ex.parser.body(), randomValue)) {
        // The rule may have been taken away while the fetch was under way. The token then stays
        // empty and the waiting jobs are treated as after a failed fetch.
        token = tokenRule_ ? tokenRule_->DeriveToken(randomValue) : std::string();
      }
      if (!token.empty()) tokens_[ex.host] = token;
      else if (c.outcome == Outcome::kReply) WebLog(L"web token: unusable random value from " + Utf8ToWide(ex.host));
      std::vector<Job*> failed;
      for (auto& job : jobs_) {
        // Compared with the host the job waited for, as the server may have been changed since.
        if (job->phase != Job::kWaitingToken || job->waitingHost != ex.host) continue;
        if (!token.empty()) {
          job->phase = Job::kQueued;
          // Keeps the thread from sleeping, so the released job is dispatched in the next pass.
          wakeAsked_ = true;
        } else if (c.outcome == Outcome::kConnectFailed && CanFailOverLocked(*job, ex.host)) {
          job->hostIndex = 1;
          job->phase = Job::kQueued;
          wakeAsked_ = true;
        } else {
          failed.push_back(job.get());
        }
      }
      // Done after the loop because FinishJobLocked erases from jobs_, which the loop walks.
      for (Job* job : failed) FinishJobLocked(job, false, {}, 0);
      resultsAdded = resultsAdded || !failed.empty();
      continue;
    }
    Job* job = ex.job;
    // Only a failed connect is tried again elsewhere. After a time-out or a broken connection the
    // server may already have acted on the request, so the job fails instead.
    if (c.outcome == Outcome::kConnectFailed && !job->cancelled && CanFailOverLocked(*job, ex.host)) {
      WebLog(L"web request " + std::to_wstring(job->spec.requestId) + L": trying the built-in host");
      job->hostIndex = 1;
      job->phase = Job::kQueued;
      wakeAsked_ = true;
      continue;
    }
    const bool replied = c.outcome == Outcome::kReply;
    // Read before FinishJobLocked, which destroys the job. A cancelled job queues no result and so
    // needs no callback.
    const bool hadResult = !job->cancelled;
    FinishJobLocked(job, replied, replied ? ex.parser.body() : std::string(), ex.parser.status());
    resultsAdded = resultsAdded || hadResult;
  }
  return resultsAdded;
}
