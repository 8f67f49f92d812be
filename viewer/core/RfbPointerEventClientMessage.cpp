/*
 * Writes six bytes: type, button mask, then x and y.
 */
#include "viewer/core/RfbPointerEventClientMessage.h"

void RfbPointerEventClientMessage::write(RfbOutputGate* output) {
  output->writeUInt8(5);
  output->writeUInt8(m_buttonMask);
  output->writeUInt16(m_x);
  output->writeUInt16(m_y);
}
