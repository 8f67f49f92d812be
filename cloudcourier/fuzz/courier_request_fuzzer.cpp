// Job records and cancels arrive from other processes.
#include <cstddef>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "cloudcourier/CourierPaths.h"
#include "cloudcourier/CourierRecords.h"

namespace {

void Exercise(const void* data, size_t size) {
  ZTCourierRequest request;
  std::string error;
  if (ParseCourierRequest(data, size, request, error)) {
    IsSafeObjectKey(FieldText(request.objectKey));
    IsPathInsideFolder(FieldText(request.localPath), L"C:\\Agent\\UserData\\Download\\");
    ZTCourierReply reply = MakeCourierReply(request);
    (void)reply;
  }
  ZTCourierCancel cancel;
  ParseCourierCancel(data, size, cancel, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size);
  // The same bytes as a record of the right size, so the field checks see every input.
  std::array<uint8_t, sizeof(ZTCourierRequest)> record{};
  std::memcpy(record.data(), data, std::min(size, record.size()));
  Exercise(record.data(), record.size());
  return 0;
}
