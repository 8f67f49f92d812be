/*
 * Writes eight bytes: type, down flag, two padding bytes, key symbol.
 */
#include "viewer/core/RfbKeyEventClientMessage.h"

void RfbKeyEventClientMessage::write(RfbOutputGate* output) {
  output->writeUInt8(4);
  output->writeUInt8(m_down ? 1 : 0);
  output->writeUInt16(0);
  output->writeUInt32(m_keySym);
}
