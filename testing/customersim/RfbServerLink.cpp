/*
 * Opens a TCP connection to an RFB server on this machine and takes it through the version,
 * security type and security result, leaving the socket just before ClientInit. Each stage reads
 * or writes an exact number of bytes through SendAll and ReceiveAll, because one missed byte would
 * shift everything after it. A failure at any stage closes the socket and returns -1 with a
 * reason; on success the caller owns the socket.
 */
#include "testing/customersim/RfbServerLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/byte_order.h"
#include "viewer/core/DesCrypt.h"

namespace customersim {

namespace {

constexpr uint8_t kSecurityNone = 1;
constexpr uint8_t kSecurityVncAuth = 2;
// The length comes from the server, so this bounds what ReadReason allocates for it.
constexpr uint32_t kMaxReasonBytes = 4096;

// Never fails: when the reason cannot be read, a text in brackets stands in for it, so the caller
// can still report the refusal itself.
std::string ReadReason(int fd) {
  uint8_t length[4];
  if (!ReceiveAll(fd, length, 4)) return "(no reason)";
  uint32_t n = byte_order::LoadBe32(length);
  if (n > kMaxReasonBytes) return "(reason too long)";
  std::string reason(n, '\0');
  if (n > 0 && !ReceiveAll(fd, reason.data(), n)) return "(reason cut short)";
  return reason;
}

// Callers build the text, ReadReason included, before this runs, so the socket is still open while
// the reason is read from it.
int Fail(int fd, std::string* error, const std::string& text) {
  *error = text;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

bool SendAll(int fd, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE,
    // which would end the process. send may take only part of the bytes, hence the loop.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, void* bytes, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(bytes);
  while (size > 0) {
    ssize_t n = recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ConnectRfbServer(int port, const std::string& password, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return Fail(fd, error, "socket failed");
  int one = 1;
  // Sends small messages at once instead of holding them back to be joined with later ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    return Fail(fd, error, "cannot connect to the RFB server on port " + std::to_string(port));
  }

  char version[12];
  // Only the major version is compared; the minor one may be anything, and 3.8 is answered.
  if (!ReceiveAll(fd, version, 12) || std::memcmp(version, "RFB 003.", 8) != 0) {
    return Fail(fd, error, "the server sent no RFB version");
  }
  if (!SendAll(fd, "RFB 003.008\n", 12)) return Fail(fd, error, "cannot send the version");

  uint8_t count;
  if (!ReceiveAll(fd, &count, 1)) return Fail(fd, error, "no security types");
  // A count of zero is followed by a reason text instead of a list of types.
  if (count == 0) return Fail(fd, error, "the server refused: " + ReadReason(fd));
  std::vector<uint8_t> types(count);
  if (!ReceiveAll(fd, types.data(), count)) return Fail(fd, error, "security types cut short");
  bool none = false, vncAuth = false;
  for (uint8_t t : types) {
    none = none || t == kSecurityNone;
    vncAuth = vncAuth || t == kSecurityVncAuth;
  }
  // None wins even when a password was given; VncAuth is taken only with a non-empty password.
  uint8_t chosen = none ? kSecurityNone : vncAuth && !password.empty() ? kSecurityVncAuth : 0;
  if (chosen == 0) return Fail(fd, error, "no security type this program can use");
  if (!SendAll(fd, &chosen, 1)) return Fail(fd, error, "cannot choose the security type");

  if (chosen == kSecurityVncAuth) {
    uint8_t challenge[16], response[16];
    if (!ReceiveAll(fd, challenge, 16)) return Fail(fd, error, "no challenge");
    uint8_t key[DesCrypt::kKeySize] = {};
    // A longer password is cut to the key size and a shorter one is filled with zeros from the
    // initializer.
    std::memcpy(key, password.data(), password.size() < sizeof(key) ? password.size() : sizeof(key));
    DesCrypt des;
    des.setKey(key);
    // The 16 challenge bytes are encrypted as two independent blocks of 8 with the same key.
    des.processBlock(challenge, response);
    des.processBlock(challenge + 8, response + 8);
    if (!SendAll(fd, response, 16)) return Fail(fd, error, "cannot answer the challenge");
  }
  // Version 3.8 sends this result after security type None as well, so it is read in both cases.
  uint8_t result[4];
  if (!ReceiveAll(fd, result, 4)) return Fail(fd, error, "no security result");
  if (byte_order::LoadBe32(result) != 0) return Fail(fd, error, "security failed: " + ReadReason(fd));
  return fd;
}

}  // namespace customersim
