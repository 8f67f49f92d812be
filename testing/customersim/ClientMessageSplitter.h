// Finds where each of the agent's messages ends in its stream to the customer, so that the
// customer's program can take the file-transfer requests out and pass the rest to the RFB server
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace customersim {

enum class Measure { kWhole, kNeedMore, kBad };

struct ClientMessage {
  size_t length = 0;       // of the whole message, type included
  bool fileTransfer = false;
  uint32_t code = 0;       // the message type, or the four-byte code of a file-transfer request
};

// Texts and data pieces of a request beyond this, and clipboard texts beyond the next, are refused.
constexpr uint32_t kMaxRequestField = 1u << 20;
constexpr uint32_t kMaxClientCutText = 16u << 20;

// The message at the front of the bytes; on kBad, error says why.
Measure MeasureClientMessage(const uint8_t* bytes, size_t size, ClientMessage* message, std::string* error);

}  // namespace customersim
