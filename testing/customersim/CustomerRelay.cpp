#include "testing/customersim/CustomerRelay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "testing/customersim/RfbServerLink.h"

namespace customersim {

namespace {

constexpr size_t kPiece = 64 * 1024;
// Keep the stream's send buffer this full at most, so that a fast server waits for the tunnel.
constexpr int kMaxQueuedBytes = 4 * 1024 * 1024;

}  // namespace

void CustomerRelay::run(std::string* error) {
  error->clear();
  char version[12];
  if (m_stream->Receive(version, 12, true, false) != 12) {
    *error = "the agent's stream closed before its version";
    finish();
    return;
  }
  if (std::memcmp(version, "RFB 003.008\n", 12) != 0) {
    *error = "the agent sent no RFB 3.8 version";
    finish();
    return;
  }
  std::thread up([this] { agentToServer(); });
  serverToAgent();
  up.join();
}

void CustomerRelay::finish() {
  if (m_done.exchange(true)) return;
  shutdown(m_fd, SHUT_RDWR);
  m_stream->CloseAsync();
}

void CustomerRelay::agentToServer() {
  std::vector<uint8_t> buffer(kPiece);
  while (!m_done.load()) {
    int waiting = m_stream->GetReceivedSize();
    if (waiting <= 0) {
      if (m_stream->GetState() >= kJingleStateClosing) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    int n = waiting < int(kPiece) ? waiting : int(kPiece);
    if (m_stream->Receive(buffer.data(), n, false, false) != n) break;
    if (!SendAll(m_fd, buffer.data(), static_cast<size_t>(n))) break;
    m_toServer += static_cast<uint64_t>(n);
  }
  finish();
}

void CustomerRelay::serverToAgent() {
  std::vector<uint8_t> buffer(kPiece);
  while (!m_done.load()) {
    ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    while (m_stream->GetQueuedBytes() > kMaxQueuedBytes && !m_done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool sent = false;
    while (!m_done.load() && m_stream->GetState() < kJingleStateClosing) {
      if (m_stream->AppendSendData(buffer.data(), static_cast<int>(n))) {
        sent = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!sent) break;
    m_stream->FlushSend();
    m_toAgent += static_cast<uint64_t>(n);
  }
  finish();
}

}  // namespace customersim
