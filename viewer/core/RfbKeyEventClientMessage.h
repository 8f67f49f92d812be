// KeyEvent (type 4).
#pragma once

#include <cstdint>

#include "viewer/core/RfbClientToServerMessage.h"

// One press or release of a key, given as an X keysym; a full keystroke takes two messages.
class RfbKeyEventClientMessage : public RfbClientToServerMessage {
 public:
  RfbKeyEventClientMessage(bool down, uint32_t keySym) : m_down(down), m_keySym(keySym) {}

 protected:
  void write(RfbOutputGate* output) override;

 private:
  bool m_down;
  uint32_t m_keySym;
};
