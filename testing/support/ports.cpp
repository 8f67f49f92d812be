#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "testing/support.h"

namespace testing_support {

bool CanBindLoopback(int type, int port) {
  const int probe = socket(AF_INET, type, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return free;
}

namespace {

// Ports below the range the system hands to sockets that bind none (32768 and up by default), and
// apart from the tunnel service's (20000-31999): a port handed out here and bound by a server a
// moment later cannot meanwhile become the local end of some other test's outgoing connection.
// Each process starts at its own place, so tests running at once rarely probe the same ports.
int FreePort(int type) {
  constexpr int kFirst = 12000, kCount = 8000;
  static std::atomic<unsigned> next{static_cast<unsigned>(getpid()) * 7919u};
  for (int attempt = 0; attempt < 400; ++attempt) {
    const int port = kFirst + static_cast<int>(next++ % kCount);
    if (CanBindLoopback(type, port)) return port;
  }
  return -1;
}

}  // namespace

int FreeTcpPort() { return FreePort(SOCK_STREAM); }
int FreeUdpPort() { return FreePort(SOCK_DGRAM); }

}  // namespace testing_support
