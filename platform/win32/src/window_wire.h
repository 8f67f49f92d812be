// The frames that carry window messages between processes over each process's local socket.
// All numbers are little-endian.
//
//   request: magic "W32M" u32 | version u16 | kind u16 | window u64 | message u32 | flags u32 |
//            wParam u64 | lParam u64 | copy-data kind u64 | payload length u32 | payload
//   reply:   magic "W32R" u32 | error u32 (0 = success) | value u64
//
// The payload is the WM_COPYDATA bytes of a send, or for a find request the class and the title,
// each as u32 length (0xFFFFFFFF = any) followed by that many bytes of UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace win32::window::wire {

constexpr uint32_t kRequestMagic = 0x4D333257;  // "W32M"
constexpr uint32_t kReplyMagic = 0x52333257;    // "W32R"
constexpr uint16_t kVersion = 1;
constexpr size_t kRequestHeaderSize = 52;
constexpr size_t kReplySize = 16;
// WM_COPYDATA records of this suite are small; the cap keeps a bad peer from making us allocate
// without bound.
constexpr uint32_t kMaxPayloadBytes = 64u << 20;
constexpr uint32_t kAnyText = 0xFFFFFFFFu;

enum class Kind : uint16_t {
  kPost = 1,   // queue a message; the reply says whether the window exists
  kSend = 2,   // run the handler; the reply carries its result
  kFind = 3,   // a top-level window by class and/or title; the reply carries the handle or 0
  kQuery = 4,  // the owning thread of a window; error when it is gone
  // MoveWindow, ShowWindow or IsWindowVisible of a window of that process (the operation in the
  // message field, see PlaceOperation); carried out by the connection thread
  kPlace = 5,
};

// The operations of a place request: a move carries x and y in wParam and width and height in
// lParam (each the low and high 32 bits, signed); a show carries the show command in wParam.
enum class PlaceOperation : uint32_t { kMove = 1, kShow = 2, kVisible = 3 };

struct Request {
  Kind kind = Kind::kPost;
  uint64_t window = 0;
  uint32_t message = 0;
  uint32_t flags = 0;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  uint64_t copyDataKind = 0;
  uint32_t payloadLength = 0;
};

struct Reply {
  uint32_t error = 0;
  uint64_t value = 0;
};

std::string EncodeRequest(const Request& request, const std::string& payload);
// Reads the fixed header (kRequestHeaderSize bytes). False with a reason when it is not ours.
bool DecodeRequestHeader(const uint8_t* bytes, size_t size, Request& request, std::string& error);

std::string EncodeFindPayload(const std::optional<std::string>& className, const std::optional<std::string>& title);
bool DecodeFindPayload(const std::string& payload, std::optional<std::string>& className,
                       std::optional<std::string>& title, std::string& error);

std::string EncodeReply(const Reply& reply);
bool DecodeReply(const uint8_t* bytes, size_t size, Reply& reply, std::string& error);

}  // namespace win32::window::wire
