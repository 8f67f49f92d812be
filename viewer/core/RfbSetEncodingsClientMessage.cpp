/*
 * Writes the encoding codes behind a 16-bit count.
 */
#include "viewer/core/RfbSetEncodingsClientMessage.h"

#include "viewer/core/Exception.h"

void RfbSetEncodingsClientMessage::write(RfbOutputGate* output) {
  // Checked before the first write, so that a refused list leaves no partial message in the gate's
  // buffer.
  if (m_encodings.size() > UINT16_MAX) throw Exception(L"Too many encodings for one SetEncodings message");
  output->writeUInt8(2);
  output->writeUInt8(0);
  output->writeUInt16(static_cast<uint16_t>(m_encodings.size()));
  for (int32_t code : m_encodings) output->writeInt32(code);
}
