// The records agentdesk and cloudcourier exchange as WM_COPYDATA. Both programs read them at
// fixed offsets: every integer is little-endian and every text is a zero-terminated narrow
// string in a fixed array (bytes behind the terminator mean nothing).
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "windows.h"

// dwData of the COPYDATASTRUCT.
constexpr ULONG_PTR COPYDATA_COURIER_REQUEST = 1;    // to cloudcourier: a ZTCourierRequest
constexpr ULONG_PTR COPYDATA_COURIER_CANCEL = 5;     // to cloudcourier: ZTCourierCancel
constexpr ULONG_PTR COPYDATA_COURIER_PROGRESS = 1;   // to the reply window during a transfer
constexpr ULONG_PTR COPYDATA_COURIER_SUCCEEDED = 2;  // to the reply window after success
constexpr ULONG_PTR COPYDATA_COURIER_FAILED = 3;     // to the reply window after failure

constexpr uint8_t kCourierDownload = 0;  // any other direction uploads
constexpr int32_t kCourierWantsProgress = -1;

struct ZTCourierRequest {
  uint8_t direction;
  uint8_t padding[3];
  int32_t progressFlag;
  int32_t transferId;
  uint32_t replyWindow;
  char accessKeyId[128];
  char accessKeySecret[128];
  char bucket[128];
  char objectKey[128];
  char endpoint[128];
  char fileName[128];
  char objectUrl[512];
  char localPath[512];  // UTF-8
};

struct ZTCourierReply {
  int32_t transferId;
  int32_t reserved;
  uint32_t totalBytes;  // low 32 bits
  uint32_t doneBytes;   // low 32 bits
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
static_assert(offsetof(ZTCourierRequest, direction) == 0);
static_assert(offsetof(ZTCourierRequest, padding) == 1);
static_assert(offsetof(ZTCourierRequest, progressFlag) == 4);
static_assert(offsetof(ZTCourierRequest, transferId) == 8);
static_assert(offsetof(ZTCourierRequest, replyWindow) == 12);
static_assert(offsetof(ZTCourierRequest, accessKeyId) == 16);
static_assert(offsetof(ZTCourierRequest, accessKeySecret) == 144);
static_assert(offsetof(ZTCourierRequest, bucket) == 272);
static_assert(offsetof(ZTCourierRequest, objectKey) == 400);
static_assert(offsetof(ZTCourierRequest, endpoint) == 528);
static_assert(offsetof(ZTCourierRequest, fileName) == 656);
static_assert(offsetof(ZTCourierRequest, objectUrl) == 784);
static_assert(offsetof(ZTCourierRequest, localPath) == 1296);

static_assert(sizeof(ZTCourierReply) == 1176);
static_assert(offsetof(ZTCourierReply, transferId) == 0);
static_assert(offsetof(ZTCourierReply, reserved) == 4);
static_assert(offsetof(ZTCourierReply, totalBytes) == 8);
static_assert(offsetof(ZTCourierReply, doneBytes) == 12);
static_assert(offsetof(ZTCourierReply, direction) == 16);
static_assert(offsetof(ZTCourierReply, fileName) == 17);
static_assert(offsetof(ZTCourierReply, objectUrl) == 529);
static_assert(offsetof(ZTCourierReply, statusText) == 1041);
static_assert(offsetof(ZTCourierReply, progressFlag) == 1172);

static_assert(sizeof(ZTCourierCancel) == 8);
static_assert(offsetof(ZTCourierCancel, replyWindow) == 0);
static_assert(offsetof(ZTCourierCancel, transferId) == 4);

// A reply goes out with one zero byte behind the record.
constexpr DWORD kCourierReplyCopySize = sizeof(ZTCourierReply) + 1;
// Longest status text: the array less its terminator.
constexpr size_t kCourierStatusTextMax = 130;

// Reads a request from copy-data bytes. False, with the reason, when the size is not that of a
// request or a text field has no terminator inside its array.
bool ParseCourierRequest(const void* data, size_t size, ZTCourierRequest& request, std::string& error);
bool ParseCourierCancel(const void* data, size_t size, ZTCourierCancel& cancel, std::string& error);

// The text of a fixed array, up to its terminator (the parsers made sure there is one).
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

// Copies text into a fixed array, cut to fit with its terminator; the rest is zeroed.
template <size_t N>
void SetFieldText(char (&field)[N], const std::string& text, size_t maxLength = N - 1) {
  size_t length = std::min({text.size(), maxLength, N - 1});
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), length);
}

// The reply's fixed part for a job: transfer id, direction, file name, object URL, flag.
ZTCourierReply MakeCourierReply(const ZTCourierRequest& job);
// The reply's counts: the low 32 bits of the 64-bit byte counts.
void SetCourierReplyCounts(ZTCourierReply& reply, int64_t done, int64_t total);
