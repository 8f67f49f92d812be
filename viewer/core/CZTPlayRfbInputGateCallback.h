// How a playback reports to the viewer window. Called on the engine's protocol thread.
#pragma once

#include <cstdint>

class CZTPlayRfbInputGateCallback {
 public:
  virtual ~CZTPlayRfbInputGateCallback() {}
  // Once, when the recording has been opened and indexed.
  virtual void playbackOpened(uint32_t totalMs, uint64_t fileLength) = 0;
  // Each time a block has been loaded: its time and the offset of the block after it.
  virtual void blockLoaded(uint32_t blockTimeMs, uint64_t nextBlockOffset) = 0;
};
