// A copy into memory nothing reads soon (a recording's block on its way to the file): written
// past the caches with non-temporal stores where the processor has 32-byte vector registers, so
// that it neither fetches each line of the target for ownership first nor pushes the session's
// own data out of the shared cache. Other processors get memcpy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace streamcopy {

// Copies n bytes; the stores are visible to other threads once it returns (it ends with a fence).
void Copy(uint8_t* out, const uint8_t* in, size_t n);

}  // namespace streamcopy
