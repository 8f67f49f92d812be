// The customer's program reads both directions of a remote view to find message boundaries: the
// server's stream (ServerInit, then messages; a first byte of 0) or the agent's (any other).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/customersim/ClientMessageSplitter.h"
#include "testing/customersim/ServerStreamReader.h"

namespace {

class MemorySource : public customersim::ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool read(void* bytes, size_t n) override {
    if (m_size - m_at < n) return false;
    std::memcpy(bytes, m_data + m_at, n);
    m_at += n;
    return true;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] == 0) {
    MemorySource source(data + 1, size - 1);
    customersim::ServerStreamReader reader(&source);
    if (!reader.readServerInit()) return 0;
    while (reader.readMessage()) {
    }
    return 0;
  }
  size_t at = 1;
  for (;;) {
    customersim::ClientMessage message;
    std::string error;
    if (customersim::MeasureClientMessage(data + at, size - at, &message, &error) != customersim::Measure::kWhole) break;
    if (message.length == 0 || message.length > size - at) __builtin_trap();
    at += message.length;
  }
  return 0;
}
