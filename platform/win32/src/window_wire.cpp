/*
 * Turns requests, replies and find arguments into flat byte strings and back, without touching a
 * socket. A request is read in two steps: the fixed header first, because the payload length sits
 * in it, then for a find the payload, which holds two texts one after the other. The decoders stop
 * at the first check that fails and return false with a reason; outputs may be partly filled by
 * then, so they count only after true.
 */
#include "window_wire.h"

namespace win32::window::wire {
namespace {

// Writes the low bytes of value, least significant first, whatever the host's own byte order:
// Put(out, 0x0102, 2) appends 02 01.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Does no bounds check, so callers compare the size first. Each byte is widened before the shift,
// which reaches 56 bits for a u64.
uint64_t Get(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// An absent text and an empty one stay distinct: absent is the length kAnyText with nothing behind
// it, empty is length 0.
void PutText(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    Put(out, kAnyText, 4);
    return;
  }
  Put(out, text->size(), 4);
  out += *text;
}

bool GetText(const std::string& payload, size_t& at, std::optional<std::string>& text, std::string& error) {
  if (payload.size() - at < 4) {
    error = "find request cut short";
    return false;
  }
  uint32_t length = static_cast<uint32_t>(Get(reinterpret_cast<const uint8_t*>(payload.data()) + at, 4));
  at += 4;
  if (length == kAnyText) {
    text.reset();
    return true;
  }
  // The length comes from the peer. Without this check substr would quietly shorten the text and
  // at would run past the end.
  if (length > payload.size() - at) {
    error = "find request text length " + std::to_string(length) + " past its end";
    return false;
  }
  text = payload.substr(at, length);
  at += length;
  return true;
}

}  // namespace

std::string EncodeRequest(const Request& request, const std::string& payload) {
  std::string out;
  out.reserve(kRequestHeaderSize + payload.size());
  // Order and widths must match the offsets in DecodeRequestHeader: 4+2+2+8+4+4+8+8+8+4 gives the
  // 52 bytes of kRequestHeaderSize.
  Put(out, kRequestMagic, 4);
  Put(out, kVersion, 2);
  Put(out, static_cast<uint16_t>(request.kind), 2);
  Put(out, request.window, 8);
  Put(out, request.message, 4);
  Put(out, request.flags, 4);
  Put(out, request.wParam, 8);
  Put(out, request.lParam, 8);
  Put(out, request.copyDataKind, 8);
  // Taken from the payload itself; request.payloadLength plays no part when encoding.
  Put(out, payload.size(), 4);
  out += payload;
  return out;
}

bool DecodeRequestHeader(const uint8_t* bytes, size_t size, Request& request, std::string& error) {
  if (size < kRequestHeaderSize) {
    error = "header cut short";
    return false;
  }
  if (Get(bytes, 4) != kRequestMagic) {
    error = "bad magic";
    return false;
  }
  uint16_t version = static_cast<uint16_t>(Get(bytes + 4, 2));
  if (version != kVersion) {
    error = "unknown version " + std::to_string(version);
    return false;
  }
  uint16_t kind = static_cast<uint16_t>(Get(bytes + 6, 2));
  // Relies on the kinds being contiguous, so a kind added after kPlace has to move this upper
  // bound.
  if (kind < static_cast<uint16_t>(Kind::kPost) || kind > static_cast<uint16_t>(Kind::kPlace)) {
    error = "unknown kind " + std::to_string(kind);
    return false;
  }
  request.kind = static_cast<Kind>(kind);
  request.window = Get(bytes + 8, 8);
  request.message = static_cast<uint32_t>(Get(bytes + 16, 4));
  request.flags = static_cast<uint32_t>(Get(bytes + 20, 4));
  request.wParam = Get(bytes + 24, 8);
  request.lParam = Get(bytes + 32, 8);
  request.copyDataKind = Get(bytes + 40, 8);
  request.payloadLength = static_cast<uint32_t>(Get(bytes + 48, 4));
  if (request.payloadLength > kMaxPayloadBytes) {
    error = "payload of " + std::to_string(request.payloadLength) + " bytes is over the limit";
    return false;
  }
  bool payloadAllowed = request.kind == Kind::kSend || request.kind == Kind::kFind;
  if (request.payloadLength != 0 && !payloadAllowed) {
    error = "payload on a request that takes none";
    return false;
  }
  return true;
}

std::string EncodeFindPayload(const std::optional<std::string>& className, const std::optional<std::string>& title) {
  std::string out;
  PutText(out, className);
  PutText(out, title);
  return out;
}

bool DecodeFindPayload(const std::string& payload, std::optional<std::string>& className,
                       std::optional<std::string>& title, std::string& error) {
  size_t at = 0;
  if (!GetText(payload, at, className, error) || !GetText(payload, at, title, error)) return false;
  // Both texts must use up the payload exactly: a class of two bytes and any title take 4+2+4, so
  // at ends at 10.
  if (at != payload.size()) {
    error = "trailing bytes after a find request";
    return false;
  }
  return true;
}

std::string EncodeReply(const Reply& reply) {
  std::string out;
  Put(out, kReplyMagic, 4);
  Put(out, reply.error, 4);
  Put(out, reply.value, 8);
  return out;
}

bool DecodeReply(const uint8_t* bytes, size_t size, Reply& reply, std::string& error) {
  if (size < kReplySize) {
    error = "reply cut short";
    return false;
  }
  if (Get(bytes, 4) != kReplyMagic) {
    error = "bad reply magic";
    return false;
  }
  reply.error = static_cast<uint32_t>(Get(bytes + 4, 4));
  reply.value = Get(bytes + 8, 8);
  return true;
}

}  // namespace win32::window::wire
