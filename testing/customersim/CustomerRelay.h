// Relays one remote view between the agent's stream and the RFB server's connection, as the
// customer's program does. The agent's engine writes its version and nothing else before
// ClientInit; the version exchange with the server is done already, so the agent's version is
// read and dropped. After the server's ServerInit the customer announces what it knows
// (CustomerCapabilities.h). The file-transfer requests in the agent's stream are taken out and
// answered on the customer's folder; their replies go into the stream to the agent between two
// whole server messages (ServerStreamReader finds where each ends). Everything else passes
// through unchanged, both ways.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "testing/FileTransferResponder.h"
#include "testing/customersim/ServerStreamReader.h"
#include "transport/CZTJingleSocket.h"

namespace customersim {

class CustomerRelay {
 public:
  // None is owned; files may be null (no file transfer: every request is refused). The relay
  // closes the connection and the stream when either side ends.
  CustomerRelay(CZTJingleSocket* stream, int serverFd, testing_support::FileTransferResponder* files);
  ~CustomerRelay();
  // Tells the agent, once the session runs, that listings and pieces may come compressed.
  void setAnnounceCompression(bool on) { m_announceCompression = on; }
  // Runs until one side ends; the reason is in error (empty when a side closed normally).
  void run(std::string* error);

  uint64_t toServer() const { return m_toServer.load(); }
  uint64_t toAgent() const { return m_toAgent.load(); }
  uint64_t requestsAnswered() const { return m_requests.load(); }

 private:
  // The server's bytes as the reader takes them; they are passed on to the agent as they come.
  class ServerSource : public ByteSource {
   public:
    explicit ServerSource(CustomerRelay* relay) : m_relay(relay) {}
    bool read(void* bytes, size_t n) override;
    std::string pending;

   private:
    CustomerRelay* m_relay;
  };

  void agentToServer();
  void serverToAgent();
  void answer(const uint8_t* request, size_t length);
  bool sendToAgent(const std::string& bytes);
  bool flushServerBytes();
  void fail(const std::string& why);
  void finish();

  CZTJingleSocket* m_stream;
  int m_fd;
  testing_support::FileTransferResponder* m_files;
  bool m_announceCompression = false;
  ServerSource m_source{this};
  ServerStreamReader m_reader{&m_source};
  // Replies waiting for the next message boundary; a byte in the wake pipe says some came.
  std::mutex m_repliesLock;
  std::string m_replies;
  int m_wake[2] = {-1, -1};
  std::mutex m_errorLock;
  std::string m_error;
  std::atomic<bool> m_done{false};
  std::atomic<uint64_t> m_toServer{0};
  std::atomic<uint64_t> m_toAgent{0};
  std::atomic<uint64_t> m_requests{0};
};

}  // namespace customersim
