/*
 * Takes the buffered chat frames off the stream one by one: it looks at the length, removes the
 * frame only once all of it has arrived, parses it and passes the message on, until too few bytes
 * remain.
 */
#include "testing/chatpeer/ChatFrameReader.h"

#include <cstdint>
#include <vector>

bool ReadChatFrames(CZTJingleSocket& stream, const std::function<void(const ZTKeyValueMessage&)>& onMessage,
                    std::wstring* error) {
  // Kept between calls: a file chunk's frame then costs a copy, not a fresh allocation and its
  // page faults each time.
  thread_local std::vector<unsigned char> frame;
  for (;;) {
    unsigned char header[ZTKeyValueMessage::kFrameHeaderBytes];
    // The header is only looked at here and stays in the stream: the second Receive takes header
    // and body together, so a later call finds a half-arrived frame still whole.
    if (stream.Receive(header, sizeof(header), false, true) != static_cast<int>(sizeof(header))) return true;
    const uint32_t count = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
                           (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
    // Checked before the resize, so a huge count from the wire is refused without allocating for
    // it.
    if (count > ZTKeyValueMessage::kMaxFrameBodyBytes) {
      if (error) *error = L"frame of " + std::to_wstring(count) + L" bytes";
      return false;
    }
    const int whole = static_cast<int>(sizeof(header) + count);
    if (stream.GetReceivedSize() < whole) return true;
    frame.resize(static_cast<size_t>(whole));
    if (stream.Receive(frame.data(), whole, false, false) != whole) return true;
    ZTKeyValueMessage message;
    size_t consumed = 0;
    if (message.ParseFrame(frame.data(), frame.size(), consumed, error) != ZTKeyValueMessage::FrameStatus::kComplete)
      return false;
    onMessage(message);
  }
}
