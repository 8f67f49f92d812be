// Replies of the file-transfer extension come from the customer's side: read them as the
// protocol thread does, with no operation waiting, until the bytes run out or one is refused.
#include <cstddef>
#include <cstdint>

#include "viewer/core/ByteArrayInputStream.h"
#include "viewer/core/Exception.h"
#include "viewer/core/OutputStream.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/RfbOutputGate.h"
#include "viewer/ui/FileTransferCapability.h"

namespace {

class Sink : public OutputStream {
 public:
  size_t write(const void*, size_t size) override { return size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteArrayInputStream source(data, size);
  RfbInputGate input(&source);
  Sink sink;
  RfbOutputGate output(&sink);
  FileTransferCapability capability;
  capability.setInterfaces(&input, &output);
  try {
    for (int i = 0; i < 64; ++i) {
      uint8_t low = input.readUInt8();
      // Only the extension's codes reach it; the low byte picks one.
      capability.onServerMessage(&input, 0xFC000100u | (low % 0x1A));
    }
  } catch (const Exception&) {
  }
  return 0;
}
