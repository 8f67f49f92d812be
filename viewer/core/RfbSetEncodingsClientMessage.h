// SetEncodings (type 2): the encoding codes in order of preference.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/RfbClientToServerMessage.h"

class RfbSetEncodingsClientMessage : public RfbClientToServerMessage {
 public:
  explicit RfbSetEncodingsClientMessage(const std::vector<int32_t>* encodings) : m_encodings(*encodings) {}

 protected:
  void write(RfbOutputGate* output) override;

 private:
  std::vector<int32_t> m_encodings;
};
