// tunnelsvc: the tunnel service that the agent and customer programs log in to, on one loopback
// UDP port. Clients log in by account id and exchange stream packets and datagrams by peer id;
// faults (loss, delay with jitter, reordering, duplication, a cut of one id) are switched on by
// options or at run time through the control port, and every fault is counted and printed at exit.
// The wire format is described in tunnel_wire.h, the relay's rules in TunnelRelay.h.
//
// Control port: one text command per UDP datagram, answered with "ok", "error: ..." or the
// statistics: stats | loss R | dup R | reorder R [HOLD_MS] | delay MS [JITTER_MS] | cut ID |
// uncut ID | clear | seed N.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/tunnelsvc/TunnelRelay.h"

namespace {

using tunnelsvc::Endpoint;
using tunnelsvc::TunnelRelay;

constexpr uint64_t kMaxPollWaitMs = 100;
constexpr int kSocketBufferBytes = 8 * 1024 * 1024;
constexpr size_t kMaxControlBytes = 512;

const char kUsage[] =
    "usage: tunnelsvc [--bind 127.0.0.1|::1] [--port N] [--control-port N] [--session-timeout-ms N]\n"
    "                 [--max-datagram BYTES] [--loss R] [--dup R] [--reorder R] [--reorder-hold-ms N]\n"
    "                 [--delay-ms N] [--jitter-ms N] [--cut ID]... [--seed N]\n"
    "Port 0 (the default) picks a free port; the ports are printed on the first line.\n";

volatile sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void LogLine(const std::string& line) {
  std::fprintf(stderr, "tunnelsvc: %s\n", line.c_str());
  std::fflush(stderr);
}

class SocketOutput : public TunnelRelay::Output {
 public:
  explicit SocketOutput(int fd) : fd_(fd) {}
  void SendTo(const Endpoint& to, const std::string& bytes) override {
    if (sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to.addr), to.length) < 0 &&
        errno != ECONNREFUSED) {
      LogLine("send to " + to.ToString() + " failed: " + std::strerror(errno));
    }
  }
  void Log(const std::string& line) override { LogLine(line); }

 private:
  int fd_;
};

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v > max || text[0] == '-') return false;
  *out = v;
  return true;
}

bool ParseRate(const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
  *out = v;
  return true;
}

// Binds a UDP socket to a loopback address only: this service never listens beyond the machine.
int BindLoopback(const std::string& address, uint16_t port, uint16_t* boundPort) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  int family = AF_INET;
  if (address.find(':') != std::string::npos) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(ss);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    if (inet_pton(AF_INET6, address.c_str(), &a6.sin6_addr) != 1 || !IN6_IS_ADDR_LOOPBACK(&a6.sin6_addr)) return -2;
    len = sizeof(a6);
    family = AF_INET6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(ss);
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a4.sin_addr) != 1 || (ntohl(a4.sin_addr.s_addr) >> 24) != 127) return -2;
    len = sizeof(a4);
  }
  int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    close(fd);
    return -1;
  }
  socklen_t got = sizeof(ss);
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &got);
  *boundPort = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(ss).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(ss).sin_port);
  return fd;
}

// Large buffers, so that bursts on loopback are not dropped by the kernel behind the fault counts.
void EnlargeBuffers(int fd) {
  int size = kSocketBufferBytes;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof(size)) != 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on));
}

struct Config {
  std::string bind = "127.0.0.1";
  uint16_t port = 0;
  uint16_t controlPort = 0;
  TunnelRelay::Options relay;
};

// One command-line option: its name and what it does with its value (false: bad value).
struct Option {
  const char* name;
  bool (*apply)(const char* value, Config* c);
};

template <typename T>
bool SetNumber(const char* text, unsigned long long min, unsigned long long max, T* out) {
  unsigned long long n = 0;
  if (!ParseNumber(text, max, &n) || n < min) return false;
  *out = static_cast<T>(n);
  return true;
}

const Option kOptions[] = {
    {"--bind", [](const char* v, Config* c) { c->bind = v; return true; }},
    {"--port", [](const char* v, Config* c) { return SetNumber(v, 0, 65535, &c->port); }},
    {"--control-port", [](const char* v, Config* c) { return SetNumber(v, 0, 65535, &c->controlPort); }},
    {"--session-timeout-ms", [](const char* v, Config* c) { return SetNumber(v, 1, 3600000, &c->relay.sessionTimeoutMs); }},
    {"--max-datagram",
     [](const char* v, Config* c) {
       return SetNumber(v, tunnel_wire::kHeaderBytes, tunnel_wire::kMaxDatagramBytes, &c->relay.maxDatagramBytes);
     }},
    {"--loss", [](const char* v, Config* c) { return ParseRate(v, &c->relay.faults.lossRate); }},
    {"--dup", [](const char* v, Config* c) { return ParseRate(v, &c->relay.faults.duplicateRate); }},
    {"--reorder", [](const char* v, Config* c) { return ParseRate(v, &c->relay.faults.reorderRate); }},
    {"--reorder-hold-ms", [](const char* v, Config* c) { return SetNumber(v, 0, 600000, &c->relay.faults.reorderHoldMs); }},
    {"--delay-ms", [](const char* v, Config* c) { return SetNumber(v, 0, 600000, &c->relay.faults.delayMs); }},
    {"--jitter-ms", [](const char* v, Config* c) { return SetNumber(v, 0, 600000, &c->relay.faults.jitterMs); }},
    {"--cut",
     [](const char* v, Config* c) {
       if (!tunnel_wire::IsValidId(v)) return false;
       c->relay.faults.cut.insert(v);
       return true;
     }},
    {"--seed", [](const char* v, Config* c) { return SetNumber(v, 0, ~0ULL, &c->relay.seed); }},
};

// Returns 0 when parsed, -1 after --help, else the exit code.
int ParseArgs(int argc, char** argv, Config* c) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (name == o.name) option = &o;
    if (!option) {
      std::fprintf(stderr, "tunnelsvc: unknown option %s\n%s", name.c_str(), kUsage);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tunnelsvc: %s needs a value\n%s", name.c_str(), kUsage);
      return 2;
    }
    const char* value = argv[++i];
    if (!option->apply(value, c)) {
      std::fprintf(stderr, "tunnelsvc: bad value for %s: %s\n", name.c_str(), value);
      return 2;
    }
  }
  return 0;
}

// Reads one datagram; returns its real length (it may exceed the buffer) or -1.
ssize_t ReadDatagram(int fd, std::vector<uint8_t>& buffer, Endpoint* from, uint32_t* kernelDrops) {
  iovec iov{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
  msghdr msg{};
  msg.msg_name = &from->addr;
  msg.msg_namelen = sizeof(from->addr);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n = recvmsg(fd, &msg, MSG_TRUNC | MSG_DONTWAIT);
  if (n < 0) return -1;
  from->length = msg.msg_namelen;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) std::memcpy(kernelDrops, CMSG_DATA(c), sizeof(uint32_t));
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  int rc = ParseArgs(argc, argv, &config);
  if (rc == -1) return 0;
  if (rc != 0) return rc;

  uint16_t port = 0, controlPort = 0;
  int fd = BindLoopback(config.bind, config.port, &port);
  int controlFd = fd >= 0 ? BindLoopback(config.bind, config.controlPort, &controlPort) : -1;
  if (fd == -2) {
    std::fprintf(stderr, "tunnelsvc: --bind takes a loopback address (127.x.x.x or ::1), not %s\n", config.bind.c_str());
    return 2;
  }
  if (fd < 0 || controlFd < 0) {
    std::fprintf(stderr, "tunnelsvc: cannot bind %s:%u/%u: %s\n", config.bind.c_str(), config.port, config.controlPort,
                 std::strerror(errno));
    return 1;
  }
  EnlargeBuffers(fd);

  struct sigaction sa{};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The stop signals are only let through while waiting, so that none is missed between checks.
  sigset_t blocked, waitMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);

  SocketOutput output(fd);
  TunnelRelay relay(output, config.relay);
  std::printf("tunnelsvc listening on %s:%u control %s:%u\n", config.bind.c_str(), port, config.bind.c_str(),
              controlPort);
  std::fflush(stdout);

  std::vector<uint8_t> buffer(tunnel_wire::kMaxDatagramBytes + 1);
  std::vector<uint8_t> controlBuffer(kMaxControlBytes + 1);
  uint32_t kernelDrops = 0;
  while (!g_stop) {
    uint64_t now = NowMs();
    relay.Tick(now);
    uint64_t waitMs = relay.MsUntilNextTick(now, kMaxPollWaitMs);
    pollfd fds[2] = {{fd, POLLIN, 0}, {controlFd, POLLIN, 0}};
    timespec timeout{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000};
    int ready = ppoll(fds, 2, &timeout, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      LogLine(std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    // Bounded batches, so that a flood on one port cannot starve the timers or the other port.
    for (int i = 0; i < 256 && (fds[0].revents & POLLIN); ++i) {
      Endpoint from;
      ssize_t n = ReadDatagram(fd, buffer, &from, &kernelDrops);
      if (n < 0) break;
      relay.SetKernelDrops(kernelDrops);
      relay.HandleDatagram(buffer.data(), static_cast<size_t>(n), from, NowMs());
    }
    for (int i = 0; i < 16 && (fds[1].revents & POLLIN); ++i) {
      Endpoint from;
      from.length = sizeof(from.addr);
      ssize_t n = recvfrom(controlFd, controlBuffer.data(), controlBuffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from.addr), &from.length);
      if (n < 0) break;
      std::string reply = static_cast<size_t>(n) > kMaxControlBytes
                              ? "error: command too long"
                              : relay.HandleControl(std::string(reinterpret_cast<char*>(controlBuffer.data()), n), NowMs());
      sendto(controlFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from.addr), from.length);
    }
  }

  std::printf("tunnelsvc stopped\n%s", relay.FormatStats().c_str());
  std::fflush(stdout);
  close(controlFd);
  close(fd);
  return 0;
}
