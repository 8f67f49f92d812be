// Feeds arbitrary bytes to the reader of window-message frames, as a peer on the local socket
// could: the header, then a find payload or a reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "window_wire.h"

namespace wire = win32::window::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wire::Request request;
  std::string error;
  if (wire::DecodeRequestHeader(data, size, request, error)) {
    size_t rest = size - wire::kRequestHeaderSize;
    if (request.payloadLength <= rest) {
      std::string payload(reinterpret_cast<const char*>(data) + wire::kRequestHeaderSize, request.payloadLength);
      std::optional<std::string> className, title;
      if (request.kind == wire::Kind::kFind && wire::DecodeFindPayload(payload, className, title, error)) {
        // What was read must write back to the same bytes.
        if (wire::EncodeFindPayload(className, title) != payload) __builtin_trap();
      }
    }
  }
  wire::Reply reply;
  wire::DecodeReply(data, size, reply, error);
  return 0;
}
