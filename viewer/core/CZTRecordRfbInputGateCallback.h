// How a recording reports to the viewer window: progress from the recording's writer thread,
// failures from the engine's protocol thread.
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"

class CZTRecordRfbInputGateCallback {
 public:
  virtual ~CZTRecordRfbInputGateCallback() {}
  // After each block has been written: the recording's time so far (without its pauses) and the
  // file's length in bytes.
  virtual void recordingProgress(uint32_t elapsedMs, uint64_t fileLength) = 0;
  // The recording could not be created or written and has been closed; message says why.
  virtual void recordingFailed(const StringStorage* /*message*/) {}
};
