/*
 * Pumps one remote view in both directions on two threads: run's own thread carries server bytes
 * to the agent, a second one carries agent messages to the server. File-transfer requests are cut
 * out on the second thread, and their replies cross to the first through m_replies and the wake
 * pipe, since only the first writes to the agent. Whichever side ends first calls finish, which
 * sets m_done and unblocks the other thread. The agent's version must be read before either
 * direction starts.
 */
#include "testing/customersim/CustomerRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "testing/customersim/ClientMessageSplitter.h"
#include "testing/customersim/CustomerCapabilities.h"
#include "testing/customersim/RfbServerLink.h"

namespace customersim {

namespace {

// Limits one read from the agent, and is also the amount of pending server bytes at which a
// half-read message is passed on.
constexpr size_t kPiece = 64 * 1024;
// Keep the stream's send buffer this full at most, so that a fast server waits for the tunnel.
constexpr int kMaxQueuedBytes = 4 * 1024 * 1024;
constexpr uint32_t kLastRequestFailed = 0xFC000119;

std::string Refusal(const std::string& message) {
  std::string out;
  testing_support::PutU32(out, kLastRequestFailed);
  testing_support::PutText(out, message);
  return out;
}

}  // namespace

// Both pipe ends are non-blocking: the drain loop reads until the pipe is empty and would
// otherwise hang there, and a writer must not stall on a full pipe, which wakes the poll anyway.
CustomerRelay::CustomerRelay(CZTJingleSocket* stream, int serverFd, testing_support::FileTransferResponder* files)
    : m_stream(stream), m_fd(serverFd), m_files(files) {
  if (pipe(m_wake) == 0) {
    fcntl(m_wake[0], F_SETFL, O_NONBLOCK);
    fcntl(m_wake[1], F_SETFL, O_NONBLOCK);
  }
}

CustomerRelay::~CustomerRelay() {
  for (int fd : m_wake) {
    if (fd >= 0) close(fd);
  }
}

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
  // The join comes before m_error is read, so a failure in either direction is reported and no
  // thread uses the relay after run returns.
  std::thread up([this] { agentToServer(); });
  serverToAgent();
  up.join();
  std::lock_guard<std::mutex> guard(m_errorLock);
  *error = m_error;
}

void CustomerRelay::fail(const std::string& why) {
  {
    std::lock_guard<std::mutex> guard(m_errorLock);
    // The first reason wins. Once m_done is set, errors are usually just the effect of finish
    // closing both sides, so they are not recorded.
    if (m_error.empty() && !m_done.load()) {
      m_error = why;
      std::fprintf(stderr, "customersim: %s; the remote view ends\n", why.c_str());
    }
  }
  finish();
}

void CustomerRelay::finish() {
  // Both threads may arrive here; the exchange lets exactly one of them do the closing.
  if (m_done.exchange(true)) return;
  // shutdown, unlike close, wakes a thread blocked on the socket and keeps the descriptor number
  // valid for it. Closing the descriptor is left to its owner.
  shutdown(m_fd, SHUT_RDWR);
  if (m_wake[1] >= 0) (void)!write(m_wake[1], "x", 1);
  m_stream->CloseAsync();
}

// Runs on the agentToServer thread and only queues the reply. The request needs at least four
// bytes for its code, which is read high byte first: FC 00 01 19 prints as FC000119. A request the
// responder rejects, or does not consume whole, gets a refusal in place of whatever it wrote to
// out.
void CustomerRelay::answer(const uint8_t* request, size_t length) {
  std::string in(reinterpret_cast<const char*>(request), length), out;
  char code[16];
  std::snprintf(code, sizeof(code), "%08X", uint32_t(request[0]) << 24 | uint32_t(request[1]) << 16 |
                                                uint32_t(request[2]) << 8 | request[3]);
  if (!m_files) {
    out = Refusal("File transfer is not offered");
  } else if (!m_files->handle(in, out) || !in.empty()) {
    std::fprintf(stderr, "customersim: file-transfer request %s is not answered\n", code);
    out = Refusal(std::string("Request ") + code + " is not supported");
  }
  ++m_requests;
  {
    std::lock_guard<std::mutex> guard(m_repliesLock);
    m_replies += out;
  }
  // The wake byte follows the append. Sent earlier, it could be drained before the reply is in the
  // queue, and the reply would then wait for the next server message.
  if (m_wake[1] >= 0) (void)!write(m_wake[1], "x", 1);
}

void CustomerRelay::agentToServer() {
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> piece(kPiece);
  bool clientInit = false;
  while (!m_done.load()) {
    int waiting = m_stream->GetReceivedSize();
    if (waiting <= 0) {
      // The state matters only when nothing is waiting, so bytes that arrived before the agent
      // closed are still relayed.
      if (m_stream->GetState() >= kJingleStateClosing) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    int n = waiting < int(kPiece) ? waiting : int(kPiece);
    if (m_stream->Receive(piece.data(), n, false, false) != n) break;
    buffer.insert(buffer.end(), piece.begin(), piece.begin() + n);

    // Whole messages go on; a message cut by the piece's end waits for the rest.
    std::string toServer;
    size_t at = 0;
    // ClientInit is a single byte without a message type, so it is passed on by itself and
    // measuring starts behind it.
    if (!clientInit) {
      toServer.push_back(static_cast<char>(buffer[0]));
      at = 1;
      clientInit = true;
    }
    for (;;) {
      ClientMessage message;
      std::string why;
      Measure m = MeasureClientMessage(buffer.data() + at, buffer.size() - at, &message, &why);
      if (m == Measure::kNeedMore) break;
      if (m == Measure::kBad) {
        // Without a length there is no telling where the next message starts, so the view ends;
        // messages gathered from this piece are not sent.
        fail("the agent's stream cannot be read on: " + why);
        return;
      }
      const uint8_t* bytes = buffer.data() + at;
      if (message.fileTransfer) {
        answer(bytes, message.length);
      } else {
        // The reader must know the new format before the server can write in it.
        if (message.code == 0) m_reader.setPixelFormat(ServerStreamReader::parsePixelFormat(bytes + 4));
        toServer.append(reinterpret_cast<const char*>(bytes), message.length);
      }
      at += message.length;
    }
    // Drops what was handled and keeps a cut message at the front. With 20 bytes holding two
    // 8-byte key events, at is 16 and 4 bytes stay for the next round.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(at));
    if (!toServer.empty()) {
      if (!SendAll(m_fd, toServer.data(), toServer.size())) break;
      m_toServer += toServer.size();
    }
  }
  finish();
}

// Each byte the reader parses is also kept in pending, so the agent gets exactly what the server
// sent.
bool CustomerRelay::ServerSource::read(void* bytes, size_t n) {
  if (!ReceiveAll(m_relay->m_fd, bytes, n)) return false;
  pending.append(static_cast<const char*>(bytes), n);
  // A long message reaches the agent as it comes, not when it is complete.
  if (pending.size() >= kPiece) return m_relay->flushServerBytes();
  return true;
}

bool CustomerRelay::flushServerBytes() {
  if (m_source.pending.empty()) return true;
  bool sent = sendToAgent(m_source.pending);
  m_source.pending.clear();
  return sent;
}

// Called only on the serverToAgent thread, which keeps replies and server bytes in order. It first
// waits for the queue to fall to the limit, then retries until the stream takes the bytes; false
// means the relay is done or the stream is closing.
bool CustomerRelay::sendToAgent(const std::string& bytes) {
  while (m_stream->GetQueuedBytes() > kMaxQueuedBytes && !m_done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (!m_done.load() && m_stream->GetState() < kJingleStateClosing) {
    if (m_stream->AppendSendData(bytes.data(), static_cast<int>(bytes.size()))) {
      m_stream->FlushSend();
      m_toAgent += bytes.size();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void CustomerRelay::serverToAgent() {
  if (!m_reader.readServerInit() || !flushServerBytes()) {
    if (!m_done.load()) fail("no ServerInit from the RFB server");
    finish();
    return;
  }
  // The announcement may only follow ServerInit, which the flush above has already passed on.
  std::string start = CapabilityAnnouncement(m_files != nullptr);
  if (m_files && m_announceCompression) start += m_files->compressionSupportReply();
  if (!sendToAgent(start)) {
    finish();
    return;
  }
  while (!m_done.load()) {
    std::string replies;
    {
      std::lock_guard<std::mutex> guard(m_repliesLock);
      replies.swap(m_replies);
    }
    // The only place replies are sent: the last server message has been flushed whole, so they
    // cannot land inside one.
    if (!replies.empty() && !sendToAgent(replies)) break;

    pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Several replies may have left a byte each. All are drained at once, because the next turn
    // takes the whole of m_replies.
    if (waits[1].revents & POLLIN) {
      char drain[64];
      while (read(m_wake[0], drain, sizeof(drain)) > 0) {
      }
    }
    // After a mere wake-up there is nothing to read from the server, and readMessage would block.
    // Hang-up and error do go on to it, so that it finds the end of the stream.
    if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (!m_reader.readMessage()) {
      // The server closing its connection ends the view; anything else is a stream the relay
      // cannot put replies into.
      if (m_reader.error() != "the server's stream ended") fail("the server's stream cannot be read on: " + m_reader.error());
      break;
    }
    if (!flushServerBytes()) break;
  }
  finish();
}

}  // namespace customersim
