// Outside pictures (peers, pages, the clipboard) through every decoder of the imaging kit and the
// dump reader, under small limits so that the fuzzer explores shapes rather than sizes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imagingkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool limited = [] {
    imaging::Limits limits;
    limits.maxSide = 2048;
    limits.maxFramePixels = 1 << 20;
    limits.maxFrames = 64;
    limits.maxTotalBytes = 32u << 20;
    imaging::SetLimits(limits);
    return true;
  }();
  (void)limited;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  imaging::CKitImage image;
  if (image.Decode(bytes)) {
    std::string dump = image.Dump();
    imaging::CKitImage back;
    back.Undump(dump);
  }
  imaging::CKitImage dumped;
  dumped.Undump(bytes);
  return 0;
}
