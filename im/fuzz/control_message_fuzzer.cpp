// The custom text of a control message comes from any peer in a room or from the service.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "im/ZTIMControlMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ZTIMControlMessage message = ParseIMControlMessage(text);
  // Every message is either handed on or dropped with its reason, never both or neither.
  const bool handled = message.kind == ZTIMControlMessage::kQueue || message.kind == ZTIMControlMessage::kAppraisal ||
                       message.kind == ZTIMControlMessage::kServiceControl;
  if (!handled && message.Usable()) std::abort();
  if (message.kind == ZTIMControlMessage::kServiceControl && message.Usable() && message.operation.empty()) std::abort();
  return 0;
}
