// The records the web chat window exchanges with cloudcourier as WM_COPYDATA, as the window
// sees them: little-endian integers and zero-terminated narrow texts in fixed arrays, read at
// fixed offsets. cloudcourier reads the same layout; the offsets below are the contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "windows.h"

constexpr ULONG_PTR kCourierRequestKind = 1;  // to cloudcourier
constexpr ULONG_PTR kCourierCancelKind = 5;   // to cloudcourier
constexpr ULONG_PTR kCourierProgressKind = 1;  // replies
constexpr ULONG_PTR kCourierSucceededKind = 2;
constexpr ULONG_PTR kCourierFailedKind = 3;

struct ZTCourierRequest {
  uint8_t direction;  // 0 download, else upload
  uint8_t padding[3];
  int32_t progressFlag;
  int32_t transferId;
  uint32_t replyWindow;
  char accessKeyId[128];
  char accessKeySecret[128];
  char bucket[128];
  char objectKey[128];
  char endpoint[128];
  char fileName[128];   // system code page
  char objectUrl[512];  // an upload's object address (UTF-8), a download's local path (system code page)
  char localPath[512];  // UTF-8
};

struct ZTCourierReply {
  int32_t transferId;
  int32_t reserved;
  uint32_t totalBytes;
  uint32_t doneBytes;
  uint8_t direction;
  char fileName[512];
  char objectUrl[512];
  char statusText[131];  // system code page
  int32_t progressFlag;
};

struct ZTCourierCancel {
  int32_t replyWindow;
  int32_t transferId;
};

static_assert(sizeof(ZTCourierRequest) == 1808);
static_assert(offsetof(ZTCourierRequest, progressFlag) == 4);
static_assert(offsetof(ZTCourierRequest, transferId) == 8);
static_assert(offsetof(ZTCourierRequest, replyWindow) == 12);
static_assert(offsetof(ZTCourierRequest, bucket) == 272);
static_assert(offsetof(ZTCourierRequest, fileName) == 656);
static_assert(offsetof(ZTCourierRequest, objectUrl) == 784);
static_assert(offsetof(ZTCourierRequest, localPath) == 1296);
static_assert(sizeof(ZTCourierReply) == 1176);
static_assert(offsetof(ZTCourierReply, direction) == 16);
static_assert(offsetof(ZTCourierReply, fileName) == 17);
static_assert(offsetof(ZTCourierReply, objectUrl) == 529);
static_assert(offsetof(ZTCourierReply, statusText) == 1041);
static_assert(offsetof(ZTCourierReply, progressFlag) == 1172);
static_assert(sizeof(ZTCourierCancel) == 8);

// A reply from copy-data bytes: false when there are fewer bytes than a reply has. The texts are
// read only up to the end of their arrays, terminated or not.
inline bool ReadCourierReply(const void* data, size_t size, ZTCourierReply& reply) {
  if (!data || size < sizeof(ZTCourierReply)) return false;
  std::memcpy(&reply, data, sizeof reply);
  return true;
}

template <size_t N>
std::string CourierText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

// Cut to fit with its terminator; the rest of the array is zeroed.
template <size_t N>
void SetCourierText(char (&field)[N], const std::string& text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), length);
}
