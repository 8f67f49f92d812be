// Asynchronous TCP client connections carried by a pool of completion workers.
//
// Connect, send and receive never block the caller: a connect completes later on a worker, data
// is sent as the socket takes it, and received bytes are handed to the connection's callback
// on a worker. Built over epoll with one-shot events, so that one connection is served by one
// worker at a time.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/CQBIOCPSocket.h"
#include "transport/CQBRunable.h"
#include "transport/CQBThread.h"

class CQBIOCPClient : public CQBRunable {
 public:
  // workerCount 0 means the default: twice the number of processors plus two.
  explicit CQBIOCPClient(int workerCount = 0);
  ~CQBIOCPClient() override;
  CQBIOCPClient(const CQBIOCPClient&) = delete;
  CQBIOCPClient& operator=(const CQBIOCPClient&) = delete;

  static int DefaultWorkerCount();

  bool Start();
  // Closes every connection (without callbacks) and ends the workers. Not on a worker thread.
  void Stop();
  bool IsStarted() const { return started_; }
  int WorkerCount() const { return workerCount_; }

  // Starts connecting to a numeric IPv4 or IPv6 address; the result arrives as OnConnected.
  // 0 when the client is not started or no socket could be made.
  CQBSocketId Connect(const std::string& address, int port, CQBIOCPSocketCallback* callback);
  // Queues bytes on an open connection; false when it is unknown or finished.
  bool Send(CQBSocketId id, const char* data, size_t size);
  // Closes a connection. When it returns, no callback of that connection runs any more (unless
  // called from within that callback, which then is the last). Unknown ids are ignored.
  void Close(CQBSocketId id);
  size_t ConnectionCount() const;

  // The loop of one worker thread.
  void Run() override;

 private:
  std::shared_ptr<CQBIOCPSocket> Find(CQBSocketId id) const;
  void Forget(CQBSocketId id);
  void Arm(CQBIOCPSocket& socket, bool first);
  void Serve(const std::shared_ptr<CQBIOCPSocket>& socket, uint32_t events);
  bool FlushSend(CQBIOCPSocket& socket, int& error);
  void Finish(CQBIOCPSocket& socket);

  const int workerCount_;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<CQBThread>> workers_;
  mutable std::mutex lock_;  // guards sockets_ and nextId_
  std::map<CQBSocketId, std::shared_ptr<CQBIOCPSocket>> sockets_;
  CQBSocketId nextId_ = 1;
};
