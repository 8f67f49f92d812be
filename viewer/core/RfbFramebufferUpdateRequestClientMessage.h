// FramebufferUpdateRequest (type 3).
#pragma once

#include "viewer/core/Rect.h"
#include "viewer/core/RfbClientToServerMessage.h"

// Asks the server for one rectangle of the screen: only its changes when incremental is set,
// otherwise its whole contents.
class RfbFramebufferUpdateRequestClientMessage : public RfbClientToServerMessage {
 public:
  RfbFramebufferUpdateRequestClientMessage(bool incremental, const Rect& rect)
      : m_incremental(incremental), m_rect(rect) {}

 protected:
  void write(RfbOutputGate* output) override;

 private:
  bool m_incremental;
  Rect m_rect;
};
