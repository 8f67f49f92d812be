// Feeds the tunnel service's relay a run of datagrams from three clients, two of them logged in,
// plus control commands, with the clock moving: nothing may crash, leak or loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/tunnelsvc/TunnelRelay.h"

namespace {
class NullOutput : public tunnelsvc::TunnelRelay::Output {
 public:
  void SendTo(const tunnelsvc::Endpoint&, const std::string& bytes) override { sentBytes += bytes.size(); }
  void Log(const std::string&) override {}
  size_t sentBytes = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tunnel_wire;
  NullOutput out;
  tunnelsvc::TunnelRelay::Options options;
  options.sessionTimeoutMs = 5000;
  options.faults.delayMs = 3;
  options.faults.jitterMs = 2;
  options.faults.duplicateRate = 0.3;
  options.faults.reorderRate = 0.3;
  tunnelsvc::TunnelRelay relay(out, options);
  const tunnelsvc::Endpoint ends[3] = {tunnelsvc::Endpoint::Loopback4(1001), tunnelsvc::Endpoint::Loopback4(1002),
                                       tunnelsvc::Endpoint::Loopback4(1003)};
  uint64_t now = 1;
  std::string login1 = EncodeLogin(1, "f00000001"), login2 = EncodeLogin(2, "f00000002");
  relay.HandleDatagram(reinterpret_cast<const uint8_t*>(login1.data()), login1.size(), ends[0], now);
  relay.HandleDatagram(reinterpret_cast<const uint8_t*>(login2.data()), login2.size(), ends[1], now);

  // Chunks: [selector][length][bytes...]. Selector low bits pick the client (3: a control
  // command); bit 2 wraps the bytes as a Send with a made-up token (found by mutation).
  size_t at = 0;
  while (at + 2 <= size) {
    uint8_t selector = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    const uint8_t* chunk = data + at;
    at += length;
    int client = selector & 3;
    if (client == 3) {
      relay.HandleControl(std::string(reinterpret_cast<const char*>(chunk), length), now);
    } else if (selector & 4) {
      std::string wrapped = EncodeHeader(Type::Send);
      wrapped.append(reinterpret_cast<const char*>(chunk), length);
      relay.HandleDatagram(reinterpret_cast<const uint8_t*>(wrapped.data()), wrapped.size(), ends[client], now);
    } else {
      relay.HandleDatagram(chunk, length, ends[client], now);
    }
    now += selector >> 4;
    relay.Tick(now);
  }
  relay.Tick(now + 100000);
  relay.FormatStats();
  return 0;
}
