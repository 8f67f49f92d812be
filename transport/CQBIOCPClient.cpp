/*
 * Drives non-blocking TCP connections from a pool of threads that all wait on one epoll instance.
 * Connect registers a socket, a worker's Run looks it up by id and passes it to Serve, and Serve
 * completes the connect, writes queued bytes, reads what has arrived and arms the socket again.
 * Send only queues bytes and changes the armed events, so the writing happens on a worker. The map
 * in sockets_ and the workers share ownership of a connection, and its descriptor is closed when
 * the last holder lets go.
 */
#include "transport/CQBIOCPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "transport/transport_log.h"

namespace {

constexpr size_t kReceiveChunkBytes = 64 * 1024;
constexpr int kEventsPerWait = 64;
// The stop signal's place in epoll_event.data; connection ids start at 1.
constexpr uint64_t kWakeKey = 0;

}  // namespace

CQBIOCPSocket::CQBIOCPSocket(CQBSocketId id, int fd, CQBIOCPSocketCallback* callback)
    : id_(id), fd_(fd), callback_(callback) {}

CQBIOCPSocket::~CQBIOCPSocket() {
  if (fd_ >= 0) close(fd_);
}

int CQBIOCPClient::DefaultWorkerCount() {
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  if (processors < 1) processors = 1;
  return static_cast<int>(processors) * 2 + 2;
}

CQBIOCPClient::CQBIOCPClient(int workerCount)
    : workerCount_(workerCount > 0 ? workerCount : DefaultWorkerCount()) {}

CQBIOCPClient::~CQBIOCPClient() { Stop(); }

bool CQBIOCPClient::Start() {
  if (started_) return true;
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Stop also cleans up a half-made start: it closes whichever of the two descriptors was opened.
  if (epollFd_ < 0 || wakeFd_ < 0) {
    TransportLog(L"CQBIOCPClient: cannot create the completion queue");
    Stop();
    return false;
  }
  epoll_event wake{};
  // Registered without EPOLLONESHOT and level-triggered, so one write wakes all the workers and
  // not just one.
  wake.events = EPOLLIN;
  wake.data.u64 = kWakeKey;
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake);
  stopping_ = false;
  for (int i = 0; i < workerCount_; ++i) {
    auto worker = std::make_unique<CQBThread>(this);
    // A smaller pool than asked for is accepted; the start fails only when not a single worker
    // came up.
    if (!worker->Start()) break;
    workers_.push_back(std::move(worker));
  }
  if (workers_.empty()) {
    Stop();
    return false;
  }
  started_ = true;
  return true;
}

void CQBIOCPClient::Stop() {
  // The flag is set before the wake-up is written, so that a woken worker finds it and leaves its
  // loop. The descriptors are closed only after the joins, because the workers wait on them until
  // then.
  stopping_ = true;
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    // The event stays readable (nobody reads it), so that every worker sees it and ends.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }
  for (auto& worker : workers_) worker->Join();
  workers_.clear();
  std::map<CQBSocketId, std::shared_ptr<CQBIOCPSocket>> sockets;
  {
    std::lock_guard<std::mutex> guard(lock_);
    sockets.swap(sockets_);
  }
  for (auto& entry : sockets) entry.second->finished_ = true;
  sockets.clear();
  if (epollFd_ >= 0) close(epollFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  epollFd_ = wakeFd_ = -1;
  started_ = false;
}

CQBSocketId CQBIOCPClient::Connect(const std::string& address, int port, CQBIOCPSocketCallback* callback) {
  if (!started_ || stopping_ || !callback || port <= 0 || port > 65535) {
    errno = EINVAL;
    return 0;
  }
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v6;
  } else {
    errno = EINVAL;
    return 0;
  }
  int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // EINPROGRESS is the usual answer of a non-blocking connect. An immediate success takes the same
  // way, since the armed write event lets a worker report it.
  if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 && errno != EINPROGRESS) {
    // close may overwrite errno, and the caller needs the reason of the failed connect.
    int error = errno;
    close(fd);
    errno = error;
    return 0;
  }
  std::shared_ptr<CQBIOCPSocket> socket;
  {
    std::lock_guard<std::mutex> guard(lock_);
    socket = std::make_shared<CQBIOCPSocket>(nextId_++, fd, callback);
    sockets_[socket->id()] = socket;
  }
  // Armed only after the socket is in the map: a worker may get the event at once, and if Find
  // missed it, the one-shot event would be used up for nothing.
  Arm(*socket, true);
  return socket->id();
}

bool CQBIOCPClient::Send(CQBSocketId id, const char* data, size_t size) {
  std::shared_ptr<CQBIOCPSocket> socket = Find(id);
  if (!socket) return false;
  {
    std::lock_guard<std::mutex> guard(socket->sendLock_);
    if (socket->finished_) return false;
    socket->pendingSend_.append(data, size);
  }
  // The worker writes it when the socket can take it (at once, when the connection is open).
  Arm(*socket, false);
  return true;
}

void CQBIOCPClient::Close(CQBSocketId id) {
  std::shared_ptr<CQBIOCPSocket> socket = Find(id);
  if (!socket) return;
  {
    // Taking the lock waits for a delivery running on another worker. It is recursive, so a
    // callback can close its own connection without blocking on itself.
    std::lock_guard<std::recursive_mutex> deliver(socket->deliverLock_);
    socket->finished_ = true;
  }
  Forget(id);
}

size_t CQBIOCPClient::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sockets_.size();
}

std::shared_ptr<CQBIOCPSocket> CQBIOCPClient::Find(CQBSocketId id) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sockets_.find(id);
  return it == sockets_.end() ? nullptr : it->second;
}

void CQBIOCPClient::Forget(CQBSocketId id) {
  std::shared_ptr<CQBIOCPSocket> last;  // released outside the lock: its destructor closes the fd
  // Locals are destroyed in reverse order, so this guard is released before last lets go of the
  // socket.
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sockets_.find(id);
  if (it == sockets_.end()) return;
  last = it->second;
  sockets_.erase(it);
}

void CQBIOCPClient::Arm(CQBIOCPSocket& socket, bool first) {
  epoll_event ev{};
  // A one-shot registration falls silent after delivering an event, so each pass through Serve
  // that keeps the connection must arm it again.
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT | EPOLLOUT;
  ev.data.u64 = socket.id();
  // Write interest is asked for while connecting or while bytes wait; otherwise only reads.
  if (!first) {
    std::lock_guard<std::mutex> guard(socket.sendLock_);
    if (socket.connected_ && socket.pendingSend_.empty()) ev.events &= ~EPOLLOUT;
  }
  if (epoll_ctl(epollFd_, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, socket.fd(), &ev) != 0 && first)
    TransportLog(L"CQBIOCPClient: cannot watch a socket");
}

void CQBIOCPClient::Run() {
  epoll_event events[kEventsPerWait];
  while (!stopping_) {
    int count = epoll_wait(epollFd_, events, kEventsPerWait, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      TransportLog(L"CQBIOCPClient: completion wait failed");
      return;
    }
    for (int i = 0; i < count && !stopping_; ++i) {
      if (events[i].data.u64 == kWakeKey) continue;
      // Events carry the id and not the descriptor, since the system reuses descriptor numbers
      // while ids only count up. A late event for a forgotten connection therefore finds nothing
      // and is dropped.
      std::shared_ptr<CQBIOCPSocket> socket = Find(events[i].data.u64);
      if (socket) Serve(socket, events[i].events);
    }
  }
}

// True means that the queue is empty or the kernel takes no more for now; what is left stays
// queued, and Arm then asks for write events. False means that the connection failed, with the
// reason in error.
bool CQBIOCPClient::FlushSend(CQBIOCPSocket& socket, int& error) {
  std::lock_guard<std::mutex> guard(socket.sendLock_);
  while (!socket.pendingSend_.empty()) {
    // MSG_NOSIGNAL makes a write to a closed connection return EPIPE; without it, SIGPIPE could
    // end the process.
    ssize_t n = send(socket.fd(), socket.pendingSend_.data(), socket.pendingSend_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      socket.pendingSend_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    error = n < 0 ? errno : EPIPE;
    return false;
  }
  return true;
}

void CQBIOCPClient::Finish(CQBIOCPSocket& socket) {
  // Serve calls this before the final callback, so a Send from within that callback is already
  // refused.
  socket.finished_ = true;
  Forget(socket.id());
}

void CQBIOCPClient::Serve(const std::shared_ptr<CQBIOCPSocket>& socket, uint32_t events) {
  // Send may arm the socket again while a worker is serving it, which can bring a second worker
  // here; this lock makes it wait its turn.
  std::lock_guard<std::recursive_mutex> deliver(socket->deliverLock_);
  if (socket->finished_) return;
  CQBIOCPSocketCallback* callback = socket->callback_;
  const CQBSocketId id = socket->id();

  if (!socket->connected_) {
    if (!(events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
      Arm(*socket, false);
      return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // The outcome of a non-blocking connect is read from SO_ERROR; being writable alone does not
    // mean that it succeeded.
    if (getsockopt(socket->fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0 && (events & (EPOLLERR | EPOLLHUP))) error = ECONNREFUSED;
    if (error != 0) {
      Finish(*socket);
      callback->OnConnected(id, error);
      return;
    }
    {
      // Arm reads connected_ under sendLock_ from whichever thread calls Send, so the change is
      // made under the same lock.
      std::lock_guard<std::mutex> guard(socket->sendLock_);
      socket->connected_ = true;
    }
    callback->OnConnected(id, 0);
    if (socket->finished_) return;
  }

  int error = 0;
  // Bytes queued while the connection was being made leave in this same pass, right after
  // OnConnected.
  if (!FlushSend(*socket, error)) {
    Finish(*socket);
    callback->OnClosed(id, error);
    return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
    char buffer[kReceiveChunkBytes];
    // Reads until the socket is empty, and checks finished_ each time because OnReceived may have
    // closed the connection.
    while (!socket->finished_) {
      ssize_t n = recv(socket->fd(), buffer, sizeof buffer, 0);
      if (n > 0) {
        callback->OnReceived(id, buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Finish(*socket);
      callback->OnClosed(id, n == 0 ? 0 : errno);
      return;
    }
  }
  if (!socket->finished_) Arm(*socket, false);
}
