/*
 * Supplies the default behaviour of an extension: unavailable, handling no codes until a subclass
 * marks them, and passing capabilities to the two containers.
 */
#include "viewer/core/MsgCapability.h"

MsgCapability::MsgCapability() = default;

MsgCapability::~MsgCapability() = default;

bool MsgCapability::isAvailable() { return false; }

void MsgCapability::setInterfaces(RfbInputGate* input, RfbOutputGate* output) {
  m_input = input;
  m_output = output;
}

bool MsgCapability::handlesMessage(uint32_t code) {
  // Using find keeps a query from adding an entry; a code marked false counts as unhandled.
  auto it = m_handledCodes.find(code);
  return it != m_handledCodes.end() && it->second;
}

void MsgCapability::onConnectionEnded(const wchar_t*) {}

bool MsgCapability::enableClientCapability(const RfbCapabilityInfo* capability) {
  return m_clientMsgCaps.enable(capability);
}

bool MsgCapability::enableServerCapability(const RfbCapabilityInfo* capability) {
  return m_serverMsgCaps.enable(capability);
}
