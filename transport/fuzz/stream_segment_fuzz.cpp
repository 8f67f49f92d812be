// The segment parser and the receive path of the stream protocol: the input is cut into segments
// (a 2-byte length before each) that are fed to a waiting stream and to an open one, with the
// clock advanced between them; a length of 0 tells both that the path is back, as the tunnel does
// after an outage. Whatever arrives, nothing may crash or grow without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transport/CZTStreamProtocol.h"
#include "transport/ZTStreamSegment.h"

namespace {

struct Sink : CZTStreamProtocol::Output {
  void OnSegment(const uint8_t* data, size_t length) override { last.assign(data, data + length); }
  void OnOpened() override {}
  void OnReadable() override {}
  void OnPeerFinished() override {}
  void OnClosed(CZTStreamProtocol::CloseReason) override {}
  std::vector<uint8_t> last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZTStreamSegment parsed;
  ParseStreamSegment(data, size, &parsed);
  IsStreamResetPacket(data, size);

  CZTStreamProtocol::Options options;
  options.seed = 1;
  options.receiveBufferBytes = 64 * 1024;
  Sink waitingOut, openOut, peerOut;
  CZTStreamProtocol waiting(waitingOut, options);
  waiting.Listen();
  // An open stream: the connecting side's handshake against a real peer, then the input.
  CZTStreamProtocol open(openOut, options);
  options.seed = 2;
  CZTStreamProtocol peer(peerOut, options);
  peer.Listen();
  uint64_t now = 1000000;
  open.Connect(now);
  peer.HandleSegment(openOut.last.data(), openOut.last.size(), now);
  open.HandleSegment(peerOut.last.data(), peerOut.last.size(), now);
  const uint8_t hello[] = "hello";
  open.Send(hello, sizeof(hello));
  open.Flush(now);

  size_t at = 0;
  uint8_t buffer[4096];
  while (at + 2 <= size) {
    size_t length = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (length > size - at) length = size - at;
    if (length == 0) {
      waiting.OnPathBack(now);
      open.OnPathBack(now);
    } else {
      waiting.HandleSegment(data + at, length, now);
      open.HandleSegment(data + at, length, now);
    }
    at += length;
    now += 7000;
    open.HandleClock(now);
    waiting.HandleClock(now);
    open.Receive(buffer, sizeof(buffer), false);
    open.Flush(now);
  }
  return 0;
}
