/*
 * Writes 20 bytes: the type, three padding bytes and the 16-byte pixel format, which itself ends
 * in three padding bytes.
 */
#include "viewer/core/RfbSetPixelFormatClientMessage.h"

void RfbSetPixelFormatClientMessage::write(RfbOutputGate* output) {
  const uint8_t padding[3] = {0, 0, 0};
  output->writeUInt8(0);
  output->writeFully(padding, 3);
  output->writeUInt8(static_cast<uint8_t>(m_format.bitsPerPixel));
  output->writeUInt8(static_cast<uint8_t>(m_format.colorDepth));
  output->writeUInt8(m_format.bigEndian ? 1 : 0);
  // True colour: a pixel holds its colour values directly, laid out by the maxima and shifts that
  // follow.
  output->writeUInt8(1);
  output->writeUInt16(m_format.redMax);
  output->writeUInt16(m_format.greenMax);
  output->writeUInt16(m_format.blueMax);
  output->writeUInt8(static_cast<uint8_t>(m_format.redShift));
  output->writeUInt8(static_cast<uint8_t>(m_format.greenShift));
  output->writeUInt8(static_cast<uint8_t>(m_format.blueShift));
  output->writeFully(padding, 3);
}
