// Receives the X keysyms the key translator produces, in order.
#pragma once
#include <cstdint>

class RfbKeySymListener {
 public:
  virtual ~RfbKeySymListener() {}
  virtual void onRfbKeySymEvent(uint32_t keySym, bool down) = 0;
};
