/*
 * Writes the ten bytes of the request: type, incremental flag, then left, top, width and height,
 * each cut to 16 bits.
 */
#include "viewer/core/RfbFramebufferUpdateRequestClientMessage.h"

void RfbFramebufferUpdateRequestClientMessage::write(RfbOutputGate* output) {
  output->writeUInt8(3);
  output->writeUInt8(m_incremental ? 1 : 0);
  output->writeUInt16(static_cast<uint16_t>(m_rect.left));
  output->writeUInt16(static_cast<uint16_t>(m_rect.top));
  output->writeUInt16(static_cast<uint16_t>(m_rect.getWidth()));
  output->writeUInt16(static_cast<uint16_t>(m_rect.getHeight()));
}
