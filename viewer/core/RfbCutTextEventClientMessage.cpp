/*
 * Converts the text first and writes the message afterwards, because the length field counts
 * converted bytes, not characters.
 */
#include "viewer/core/RfbCutTextEventClientMessage.h"

#include <vector>

#include "windows.h"

void RfbCutTextEventClientMessage::write(RfbOutputGate* output) {
  std::vector<char> bytes;
  int length = static_cast<int>(m_text->getLength());
  if (length > 0) {
    // With no output buffer the call only returns the size needed; the explicit length keeps the
    // terminating zero out.
    int needed = WideCharToMultiByte(CP_ACP, 0, m_text->getString(), length, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      bytes.resize(static_cast<size_t>(needed));
      needed = WideCharToMultiByte(CP_ACP, 0, m_text->getString(), length, bytes.data(), needed, nullptr, nullptr);
      bytes.resize(needed > 0 ? static_cast<size_t>(needed) : 0);
    }
  }
  const uint8_t padding[3] = {0, 0, 0};
  output->writeUInt8(6);
  output->writeFully(padding, 3);
  output->writeUInt32(static_cast<uint32_t>(bytes.size()));
  // Empty text, or text that fails to convert, goes out as length 0 alone.
  if (!bytes.empty()) output->writeFully(bytes.data(), bytes.size());
}
