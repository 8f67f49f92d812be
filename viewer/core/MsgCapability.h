// Base of the message extensions: an extension handles the server messages whose types it marks
// as handled, and knows the client and server capabilities of its protocol. Called on the
// protocol thread.
#pragma once

#include <cstdint>
#include <map>

#include "viewer/core/CapsContainer.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/RfbOutputGate.h"

class MsgCapability {
 public:
  MsgCapability();
  virtual ~MsgCapability();

  virtual bool isAvailable();
  virtual void setInterfaces(RfbInputGate* input, RfbOutputGate* output);
  // Reads and handles one message whose type (code) has already been read; ignores codes it
  // does not handle.
  virtual void onServerMessage(RfbInputGate* input, uint32_t code) = 0;
  virtual bool handlesMessage(uint32_t code);
  virtual bool enableClientCapability(const RfbCapabilityInfo* capability);
  virtual bool enableServerCapability(const RfbCapabilityInfo* capability);
  // The connection has failed with this reason: nothing more will be read.
  virtual void onConnectionEnded(const wchar_t* reason);

 protected:
  void setHandled(uint32_t code, bool handled) { m_handledCodes[code] = handled; }

  RfbInputGate* m_input = nullptr;
  RfbOutputGate* m_output = nullptr;
  CapsContainer m_clientMsgCaps;
  CapsContainer m_serverMsgCaps;
  std::map<uint32_t, bool> m_handledCodes;
};
