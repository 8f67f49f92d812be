// Feeds the tunnel library's receive path datagrams "from the service" while it logs in, is
// logged in with its sockets, and goes offline: nothing may crash, leak or loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vendor/shared/tunnel_wire.h"
#include "vendor/natlink/NatlinkClient.h"

namespace {
void OnEvent(void*, int) {}
void OnReceive(void* user, int, const char* sender, const char* proxy, const unsigned char* data, unsigned length) {
  auto* total = static_cast<size_t*>(user);
  *total += length + (sender[0] != 0) + (proxy[0] != 0) + (length ? data[0] : 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tunnel_wire;
  natlink::NatlinkClient client;
  natlink::Settings settings;
  client.PrepareForTest(settings, &OnEvent, nullptr);
  client.Login("f00000001");
  uint64_t now = 1;
  size_t received = 0;
  bool socketsMade = false;

  // Chunks: [selector][length][bytes...]. The selector picks raw bytes or one of the packets a
  // service sends, built around the chunk so that the logged-in paths are reached.
  size_t at = 0;
  while (at + 2 <= size) {
    uint8_t selector = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    std::string chunk(reinterpret_cast<const char*>(data + at), length);
    at += length;
    std::string datagram;
    switch (selector & 7) {
      case 1: datagram = EncodeLoginOk(client.CurrentNonce(), 7); break;
      case 2: datagram = EncodeHeader(Type::Deliver) + chunk; break;
      case 3: datagram = EncodeTokenPacket(static_cast<Type>(4 + (length % 5)), 7); break;
      case 4: client.Login(length % 2 ? "f00000001" : "123456789"); break;
      default: datagram = chunk; break;
    }
    if (!datagram.empty() || (selector & 7) == 0)
      client.HandleDatagram(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), now);
    if (!socketsMade && client.Status() == NATLINK_STATUS_LOGGED_IN) {
      for (int kind = NATLINK_SOCKET_TCP; kind <= NATLINK_SOCKET_UDP_BY_PROXY; ++kind)
        client.CreateSocket(kind, &OnReceive, &received);
      socketsMade = true;
    }
    now += (selector >> 3) * 100;
    client.OnTimer(now);
  }
  return 0;
}
