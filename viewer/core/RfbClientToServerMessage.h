// Base of the six RFB client messages. A message is built on the stack, sent once and dropped;
// send() holds the gate's lock while the whole message is written and flushed, so that messages
// of the window's thread and of the protocol thread never interleave.
#pragma once

#include "viewer/core/RfbOutputGate.h"

class RfbClientToServerMessage {
 public:
  virtual ~RfbClientToServerMessage() {}
  void send(RfbOutputGate* output);

 protected:
  // Writes the type byte and the fields; called with the gate locked.
  virtual void write(RfbOutputGate* output) = 0;
};
