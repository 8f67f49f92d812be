/*
 * Sends one small HTTP request to a port on the loopback interface over a non-blocking socket.
 * Connecting and sending both fall back on WaitWritable when the kernel cannot proceed at once,
 * and the Socket object closes the descriptor on each way out.
 */
#include "foundation/caller_notice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

class Socket {
 public:
  Socket() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~Socket() {
    if (m_fd >= 0) close(m_fd);
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

// An interrupted poll is repeated. A timeout gives 0 and so false, as does an error or hang-up
// reported together with writability.
bool WaitWritable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&entry, 1, kCallerNoticeTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (entry.revents & POLLOUT) && !(entry.revents & (POLLERR | POLLHUP));
}

}  // namespace

bool SendCallerNotice(uint16_t port, const std::string& item) {
  if (port == 0) return false;
  Socket sock;
  if (sock.fd() < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS || !WaitWritable(sock.fd())) return false;
    // Writability only says that the connection attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int failure = 0;
    socklen_t length = sizeof failure;
    if (getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) return false;
  }
  const std::string request = "GET /apiQzxChanged?item=" + item + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the request, so the loop goes on from the unsent rest.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process.
    ssize_t n = send(sock.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitWritable(sock.fd())) return false;
    } else {
      return false;
    }
  }
  shutdown(sock.fd(), SHUT_WR);
  return true;
}
