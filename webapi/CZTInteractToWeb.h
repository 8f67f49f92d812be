// The web API client: HTTP/1.0 requests to the vendor's API server (or to one customer's own
// server), queued by request builders and performed on the completion-port workers.
//
// Threads: AddRequest, CancelRequests and the setters may be called from any thread. A request
// thread (awake at least once a second) starts requests, enforces their time-outs and moves
// finished ones to the result list; it then calls CZTInteractToWebCallback::OnWebResultReady.
// ProcessResults hands the results to their builders on the thread that calls it (the main
// thread), so that no builder is ever called on another thread.
//
// Every request of the vendor client carries a token derived from the server's random value
// (CZTWebTokenRule); the token is fetched per server before the first request to it. When the
// server refuses the connection, the request goes once more to the built-in host.
#pragma once

#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "transport/CQBIOCPClient.h"
#include "webapi/CZTInteractToWebInterface.h"
#include "webapi/CZTWebTokenRule.h"
#include "windows.h"

class CZTInteractToWeb : public CZTInteractToWebInterface, public CQBIOCPSocketCallback {
 public:
  static constexpr DWORD kDefaultTimeoutMs = 10000;

  // host: "name" or "name:port" (port 80 when absent). customerServer: a customer's own server,
  // which gets no token and has no failover.
  CZTInteractToWeb(const std::wstring& host, bool customerServer, int reserved = 0);
  ~CZTInteractToWeb() override;
  CZTInteractToWeb(const CZTInteractToWeb&) = delete;
  CZTInteractToWeb& operator=(const CZTInteractToWeb&) = delete;

  void SetCallback(CZTInteractToWebCallback* callback);
  void SetUserName(const std::wstring& name);
  void SetVendorAndSupportId(const std::wstring& vendorId, const std::wstring& supportId);
  // Starts the completion workers and the request thread; true when running.
  bool Start();
  // Ends the request thread and the completion workers; requests in flight are dropped, and
  // later requests are not accepted. Returns within about a second.
  void Stop();
  bool IsRunning() const;
  void SetServer(const std::wstring& host);
  std::wstring GetServer() const;
  // Hands finished results to their builders, on the calling thread.
  void ProcessResults();

  // Settings of the deployment.
  void SetBuiltInHost(const std::wstring& host);
  void SetTimeout(DWORD timeoutMs);
  // Null: requests carry no token.
  void SetTokenRule(std::unique_ptr<CZTWebTokenRule> rule);

  // CZTInteractToWebInterface
  bool AddRequest(CZTInteractToWebGetData* owner, const ZTWebRequestSpec& spec) override;
  void CancelRequests(CZTInteractToWebGetData* owner) override;
  std::wstring GetUserName() const override;
  std::wstring GetVendorId() const override;
  std::wstring GetSupportId() const override;

  // CQBIOCPSocketCallback (completion workers)
  void OnConnected(CQBSocketId id, int error) override;
  void OnReceived(CQBSocketId id, const char* data, size_t size) override;
  void OnClosed(CQBSocketId id, int error) override;

 private:
  struct Job;
  struct Exchange;
  enum class Outcome { kReply, kConnectFailed, kFailed, kTimedOut };
  struct Completion;
  using Lock = std::unique_lock<std::mutex>;

  void RequestThread();
  void ResolveHostsLocked(Lock& lock);
  void DispatchLocked();
  bool StartExchangeLocked(std::unique_ptr<Exchange> exchange);
  void ExpireLocked(std::vector<CQBSocketId>& toClose);
  bool HandleCompletionsLocked();
  void FinishJobLocked(Job* job, bool replied, const std::string& body, int status);
  // Whether a job whose exchange with failedHost could not connect goes to the built-in host.
  bool CanFailOverLocked(const Job& job, const std::string& failedHost) const;
  std::string HostOfLocked(const Job& job) const;
  void CompleteLocked(CQBSocketId id, Outcome outcome, const std::string& error);
  std::string BuildRequestLocked(const Job& job, const std::string& host, std::string& logLine) const;

  const bool customerServer_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool wakeAsked_ = false;
  bool running_ = false;
  bool stopping_ = false;
  CZTInteractToWebCallback* callback_ = nullptr;
  std::wstring server_;
  std::wstring builtInHost_;
  std::wstring userName_, vendorId_, supportId_;
  DWORD timeoutMs_ = kDefaultTimeoutMs;
  std::shared_ptr<CZTWebTokenRule> tokenRule_;
  std::map<std::string, std::string> tokens_;         // by host
  std::set<std::string> tokenFetches_;                // hosts whose random value is being fetched
  std::map<std::string, std::string> addresses_;      // host -> numeric address ("" unresolvable)
  std::list<std::unique_ptr<Job>> jobs_;
  std::map<CQBSocketId, std::unique_ptr<Exchange>> exchanges_;
  std::vector<Completion> completions_;
  std::deque<std::pair<CZTInteractToWebGetData*, ZTWebResult>> results_;
  std::unique_ptr<CQBIOCPClient> iocp_;
  std::thread thread_;
};
