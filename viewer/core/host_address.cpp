/*
 * Looks up a host name with gethostbyname and copies the first IPv4 address out while the
 * process-wide lock is still held, since another lookup may overwrite the answer.
 */
#include "viewer/core/host_address.h"

#include <arpa/inet.h>

#include <cstring>
#include <mutex>

#include "viewer/core/AnsiStringStorage.h"
#include "viewer/core/SocketException.h"
#include "winsock2.h"

namespace {

// The resolver's answer lives in storage shared by the process.
std::mutex g_resolverLock;

}  // namespace

HostAddressIPv4 resolveHostAddress(const StringStorage* host, uint16_t port) {
  AnsiStringStorage name(host);
  std::lock_guard<std::mutex> guard(g_resolverLock);
  hostent* answer = gethostbyname(name.getString());
  if (!answer || answer->h_addrtype != AF_INET || answer->h_length != 4 || !answer->h_addr_list ||
      !answer->h_addr_list[0]) {
    int code = WSAGetLastError();
    // A failure that left no error code is reported as host not found.
    throw SocketException(code != 0 ? code : WSAHOST_NOT_FOUND);
  }
  uint32_t network = 0;
  std::memcpy(&network, answer->h_addr_list[0], 4);
  HostAddressIPv4 result;
  // The resolver gives network byte order.
  result.address = ntohl(network);
  result.port = port;
  return result;
}
