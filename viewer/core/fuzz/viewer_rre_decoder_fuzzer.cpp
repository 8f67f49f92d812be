// Fuzzes the RRE decoder with whole framebuffer updates (see decoder_fuzz.h).
#include "viewer/core/fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzDecoder(Decoder::kRre, data, size);
}
