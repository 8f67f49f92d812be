/*
 * Turns copy-data bytes into request and cancel records and prepares the replies. A record must
 * have its exact size before it is copied; a request's text fields are then checked through a
 * table, which also supplies the field name for the error. A reply starts from its job's fields,
 * and the byte counts are filled in separately.
 */
#include "cloudcourier/CourierRecords.h"

#include <cstring>

namespace {

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// Arrays of different lengths are different types, so each table row holds a function that picks
// its own field.
struct TextField {
  const char* name;
  bool (*terminated)(const ZTCourierRequest&);
};

// Every text field of a request, for the terminator check.
const TextField kRequestTexts[] = {
    {"access key id", [](const ZTCourierRequest& r) { return Terminated(r.accessKeyId); }},
    {"access key secret", [](const ZTCourierRequest& r) { return Terminated(r.accessKeySecret); }},
    {"bucket", [](const ZTCourierRequest& r) { return Terminated(r.bucket); }},
    {"object key", [](const ZTCourierRequest& r) { return Terminated(r.objectKey); }},
    {"endpoint", [](const ZTCourierRequest& r) { return Terminated(r.endpoint); }},
    {"file name", [](const ZTCourierRequest& r) { return Terminated(r.fileName); }},
    {"object URL", [](const ZTCourierRequest& r) { return Terminated(r.objectUrl); }},
    {"local path", [](const ZTCourierRequest& r) { return Terminated(r.localPath); }},
};

}  // namespace

bool ParseCourierRequest(const void* data, size_t size, ZTCourierRequest& request, std::string& error) {
  if (data == nullptr || size != sizeof(ZTCourierRequest)) {
    error = "a request of " + std::to_string(size) + " bytes (a request has " +
            std::to_string(sizeof(ZTCourierRequest)) + ")";
    return false;
  }
  // The copy precedes the text check: after a false for a missing terminator, request already
  // holds the rejected bytes.
  std::memcpy(&request, data, sizeof request);
  for (const TextField& field : kRequestTexts) {
    if (!field.terminated(request)) {
      error = std::string("the ") + field.name + " of a request does not end inside its field";
      return false;
    }
  }
  return true;
}

bool ParseCourierCancel(const void* data, size_t size, ZTCourierCancel& cancel, std::string& error) {
  if (data == nullptr || size != sizeof(ZTCourierCancel)) {
    error = "a cancel of " + std::to_string(size) + " bytes (a cancel has " + std::to_string(sizeof(ZTCourierCancel)) + ")";
    return false;
  }
  std::memcpy(&cancel, data, sizeof cancel);
  return true;
}

ZTCourierReply MakeCourierReply(const ZTCourierRequest& job) {
  ZTCourierReply reply;
  // Leaves the counts, the reserved field and the status text at zero until a caller sets them.
  std::memset(&reply, 0, sizeof reply);
  reply.transferId = job.transferId;
  reply.direction = job.direction;
  SetFieldText(reply.fileName, FieldText(job.fileName));
  SetFieldText(reply.objectUrl, FieldText(job.objectUrl));
  reply.progressFlag = job.progressFlag;
  return reply;
}

void SetCourierReplyCounts(ZTCourierReply& reply, int64_t done, int64_t total) {
  // A count of 5 GiB, 5368709120 bytes, goes out as 1073741824, the remainder after 4294967296.
  reply.doneBytes = static_cast<uint32_t>(static_cast<uint64_t>(done));
  reply.totalBytes = static_cast<uint32_t>(static_cast<uint64_t>(total));
}
