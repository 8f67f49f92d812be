// PointerEvent (type 5).
#pragma once

#include <cstdint>

#include "viewer/core/RfbClientToServerMessage.h"

// The pointer's position with the state of all buttons: a set bit is a button held down, a cleared
// one is released.
class RfbPointerEventClientMessage : public RfbClientToServerMessage {
 public:
  RfbPointerEventClientMessage(uint8_t buttonMask, uint16_t x, uint16_t y) : m_buttonMask(buttonMask), m_x(x), m_y(y) {}

 protected:
  void write(RfbOutputGate* output) override;

 private:
  uint8_t m_buttonMask;
  uint16_t m_x;
  uint16_t m_y;
};
