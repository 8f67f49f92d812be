// The output gate of a playback session: every write is accepted and dropped, so no client
// message of a playback leaves the process. Locking works as in a live gate.
#pragma once

#include "viewer/core/RfbOutputGate.h"

class CZTPlayRfbOutputGate : public RfbOutputGate {
 public:
  explicit CZTPlayRfbOutputGate(OutputStream* stream) : RfbOutputGate(stream) {}
  ~CZTPlayRfbOutputGate() override {}

  size_t write(const void*, size_t size) override { return size; }
  void flush() override {}
  void writeFully(const void*, size_t) override {}
};
