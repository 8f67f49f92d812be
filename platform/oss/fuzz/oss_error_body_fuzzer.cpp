// The error document of a failed request comes from the network.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/oss/OssClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  oss::Status status;
  oss::ParseErrorBody(std::string(reinterpret_cast<const char*>(data), size), status);
  return 0;
}
