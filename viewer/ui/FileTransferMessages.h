// The message codes of the file-transfer extension of RFB. Every message begins with its
// big-endian uint32 code; the capability vendor of all of them is "TGHT".
#pragma once

#include <cstdint>

namespace ft {

// Client to server.
constexpr uint32_t kCompressionSupportRequest = 0xFC000100;
constexpr uint32_t kFileListRequest = 0xFC000102;
constexpr uint32_t kMd5Request = 0xFC000104;
constexpr uint32_t kUploadStartRequest = 0xFC000106;
constexpr uint32_t kUploadDataRequest = 0xFC000108;
constexpr uint32_t kUploadEndRequest = 0xFC00010A;
constexpr uint32_t kDownloadStartRequest = 0xFC00010C;
constexpr uint32_t kDownloadDataRequest = 0xFC00010E;
constexpr uint32_t kMkdirRequest = 0xFC000111;
constexpr uint32_t kRemoveRequest = 0xFC000113;
constexpr uint32_t kMoveRequest = 0xFC000115;
constexpr uint32_t kDirSizeRequest = 0xFC000117;

// Server to client.
constexpr uint32_t kCompressionSupportReply = 0xFC000101;
constexpr uint32_t kFileListReply = 0xFC000103;
constexpr uint32_t kMd5Reply = 0xFC000105;
constexpr uint32_t kUploadStartReply = 0xFC000107;
constexpr uint32_t kUploadDataReply = 0xFC000109;
constexpr uint32_t kUploadEndReply = 0xFC00010B;
constexpr uint32_t kDownloadStartReply = 0xFC00010D;
constexpr uint32_t kDownloadDataReply = 0xFC00010F;
constexpr uint32_t kDownloadEndReply = 0xFC000110;
constexpr uint32_t kMkdirReply = 0xFC000112;
constexpr uint32_t kRemoveReply = 0xFC000114;
constexpr uint32_t kMoveReply = 0xFC000116;
constexpr uint32_t kDirSizeReply = 0xFC000118;
constexpr uint32_t kLastRequestFailedReply = 0xFC000119;

// One piece of file data per request and reply.
constexpr uint32_t kPieceBytes = 8192;

// The one flag of a listing entry.
constexpr uint16_t kFolderFlag = 1;

}  // namespace ft
