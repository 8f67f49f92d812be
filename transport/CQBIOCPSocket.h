// One TCP connection of a CQBIOCPClient, and the callback that its completions go to.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A connection's handle in its client; 0 is never a valid one.
typedef uint64_t CQBSocketId;

// Completions of one connection, called on a worker thread of the client. Calls for one
// connection never overlap, and none comes after OnClosed or after the connection was closed
// with CQBIOCPClient::Close.
class CQBIOCPSocketCallback {
 public:
  virtual ~CQBIOCPSocketCallback() = default;
  // error 0: the connection is open; else the connect failed with that errno value (and the
  // connection is finished: no OnClosed follows).
  virtual void OnConnected(CQBSocketId id, int error) = 0;
  virtual void OnReceived(CQBSocketId id, const char* data, size_t size) = 0;
  // The peer closed (error 0) or the connection failed (errno value). The last call.
  virtual void OnClosed(CQBSocketId id, int error) = 0;
};

// Internal state of one connection; only CQBIOCPClient uses it.
class CQBIOCPSocket {
 public:
  CQBIOCPSocket(CQBSocketId id, int fd, CQBIOCPSocketCallback* callback);
  ~CQBIOCPSocket();
  CQBIOCPSocket(const CQBIOCPSocket&) = delete;
  CQBIOCPSocket& operator=(const CQBIOCPSocket&) = delete;

  CQBSocketId id() const { return id_; }
  int fd() const { return fd_; }

 private:
  friend class CQBIOCPClient;

  const CQBSocketId id_;
  const int fd_;
  CQBIOCPSocketCallback* const callback_;
  // Held while a completion is delivered, so that Close can wait for it.
  std::recursive_mutex deliverLock_;
  bool connected_ = false;
  std::atomic<bool> finished_{false};  // closed, failed or given up: no more completions
  std::mutex sendLock_;
  std::string pendingSend_;
};
