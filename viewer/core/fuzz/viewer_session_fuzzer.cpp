// The whole live session as the customer's side drives it (see session_fuzz.h).
#include "viewer/core/fuzz/session_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sessionfuzz::RunSession(data, size);
  return 0;
}
