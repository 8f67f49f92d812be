// Relays one remote view between the agent's stream and the RFB server's connection. The
// agent's engine writes its version and nothing else before ClientInit; the version exchange
// with the server is done already, so the agent's version is read and dropped, and everything
// after it goes through unchanged, both ways.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "transport/CZTJingleSocket.h"

namespace customersim {

class CustomerRelay {
 public:
  // Neither is owned; the relay closes the connection and the stream when either side ends.
  CustomerRelay(CZTJingleSocket* stream, int serverFd) : m_stream(stream), m_fd(serverFd) {}
  // Runs until one side ends; the reason is in error (empty when a side closed normally).
  void run(std::string* error);

  uint64_t toServer() const { return m_toServer.load(); }
  uint64_t toAgent() const { return m_toAgent.load(); }

 private:
  void agentToServer();
  void serverToAgent();
  void finish();

  CZTJingleSocket* m_stream;
  int m_fd;
  std::atomic<bool> m_done{false};
  std::atomic<uint64_t> m_toServer{0};
  std::atomic<uint64_t> m_toAgent{0};
};

}  // namespace customersim
