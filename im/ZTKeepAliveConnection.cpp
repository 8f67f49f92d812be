/*
 * Opens the TCP socket itself, sets the keep-alive options and stores it in the library's
 * m_socket, so that the library's connect() finds a connection ready. The owner may call
 * PreConnect() beforehand; connect() calls it again, which does nothing when a socket is already
 * there. When no connection can be made, m_socket stays unset and the library's connect() carries
 * on from there.
 */
#include "im/ZTKeepAliveConnection.h"

#include <gloox/logsink.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A TCP connection to host:port within the time-out, or -1.
int ConnectTcp(const std::string& host, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int connected = -1;
  // Tries the looked-up addresses in order, IPv6 or IPv4, until one connects. The time-out counts
  // for each address: with 15000 ms, two that do not answer take 30 seconds.
  for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
    const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    bool ok = ::connect(s, a->ai_addr, a->ai_addrlen) == 0;
    // A non-blocking connect usually reports EINPROGRESS. The socket becoming writable only says
    // that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (!ok && errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      ok = poll(&p, 1, timeoutMs) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (ok) {
      // Non-blocking mode served only to limit the wait, so the socket goes back to blocking
      // before it is handed out.
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
      connected = s;
    } else {
      close(s);
    }
  }
  freeaddrinfo(found);
  return connected;
}

constexpr int kDefaultConnectTimeoutMs = 15000;

}  // namespace

ZTKeepAliveConnection::ZTKeepAliveConnection(gloox::ConnectionDataHandler* handler, const gloox::LogSink& logInstance,
                                             const std::string& server, int port)
    : gloox::ConnectionTCPClient(handler, logInstance, server, port) {}

void ZTKeepAliveConnection::ApplyKeepAlive(int socket, const gloox::LogSink& log) {
  const int on = 1;
  if (setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
    log.warn(gloox::LogAreaClassConnectionTCPClient, "setsockopt failed: " + std::to_string(errno));
  }
  const int idle = kKeepAliveIdleSeconds;
  const int interval = kKeepAliveIntervalSeconds;
  if (setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0) {
    log.warn(gloox::LogAreaClassConnectionTCPClient, "keep-alive times failed: " + std::to_string(errno));
  }
}

void ZTKeepAliveConnection::PreConnect(int timeoutMs) {
  // An open socket is never replaced, which lets connect() call this after the owner did. Without
  // a positive port, finding the address is left to the library.
  if (m_socket >= 0 || m_port <= 0) return;
  const int s = ConnectTcp(m_server, m_port, timeoutMs);
  if (s < 0) return;
  // Done before the socket is stored in m_socket, so that a sender on another thread never gets it
  // without the options.
  ApplyKeepAlive(s, m_logInstance);
  // The library reads the socket under this lock when it sends.
  m_sendMutex.lock();
  m_socket = s;
  m_sendMutex.unlock();
}

gloox::ConnectionError ZTKeepAliveConnection::connect() {
  // The library connects a socket of its own only when it has none; one connected here is used
  // as it stands, so the options are on before the stream's first byte.
  if (m_handler) PreConnect(kDefaultConnectTimeoutMs);
  return gloox::ConnectionTCPClient::connect();
}

// The copy shares the handler, log, server and port but starts without a socket; the caller owns
// it.
gloox::ConnectionBase* ZTKeepAliveConnection::newInstance() const {
  return new ZTKeepAliveConnection(m_handler, m_logInstance, m_server, m_port);
}
