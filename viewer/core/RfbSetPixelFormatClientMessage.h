// SetPixelFormat (type 0). The true-colour flag is always 1.
#pragma once

#include "viewer/core/PixelFormat.h"
#include "viewer/core/RfbClientToServerMessage.h"

// Holds its own copy of the format, so the caller's may change once the message is built.
class RfbSetPixelFormatClientMessage : public RfbClientToServerMessage {
 public:
  explicit RfbSetPixelFormatClientMessage(const PixelFormat* format) : m_format(*format) {}

 protected:
  void write(RfbOutputGate* output) override;

 private:
  PixelFormat m_format;
};
