// How the remote toolbar reports to its frame window. Called on the main thread.
#pragma once
#include <cstdint>

#include "viewer/core/StringStorage.h"

class CZTRemoteToolbarCallback {
 public:
  virtual ~CZTRemoteToolbarCallback() {}
  // A toolbar or menu command by its number (the frame's toolbar command table).
  virtual void requestCommand(int command) = 0;
  virtual void requestSeek(int32_t milliseconds) = 0;
  virtual void requestPlaybackFile(const StringStorage* path) = 0;
  virtual void toggleClassicToolbar() = 0;
  virtual void startAutoRecording(const StringStorage* folder) = 0;
};
