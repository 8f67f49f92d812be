// Peer messages arrive as datagrams and as stream frames from other programs. Whatever parses
// must be written back to exactly the bytes it came from, and frames never claim more bytes than
// were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transport/ZTKeyValueMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZTKeyValueMessage message;
  if (message.Parse(data, size)) {
    if (message.GetCommand().empty() || message.ToBytes() != std::string(reinterpret_cast<const char*>(data), size)) {
      std::abort();
    }
    ZTKeyValueMessage again;
    if (!again.ParseText(message.GetText()) || again.GetItems() != message.GetItems()) std::abort();
  }
  ZTKeyValueMessage frame;
  size_t consumed = 0;
  const auto status = frame.ParseFrame(data, size, consumed, nullptr, 4096);
  if (status == ZTKeyValueMessage::FrameStatus::kComplete && (consumed > size || consumed < 4)) std::abort();
  if (status != ZTKeyValueMessage::FrameStatus::kComplete && consumed != 0) std::abort();
  return 0;
}
