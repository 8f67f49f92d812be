// Job records and cancels arrive from other processes.
#include <cstddef>
#include <cstdint>

#include "cloudcourier/CourierPaths.h"
#include "cloudcourier/CourierRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  return 0;
}
