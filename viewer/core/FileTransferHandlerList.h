// The handlers of file-transfer replies, called in order for each reply under the list's lock.
// A handler must not wait for another thread that adds or removes handlers of this list.
#pragma once

#include <cstdint>

#include "viewer/core/FileTransferEventHandler.h"
#include "viewer/core/SafeVector.h"

class FileTransferHandlerList : public SafeVector<FileTransferEventHandler> {
 public:
  // Reply codes without an operation call nothing.
  void dispatch(uint32_t code);
};
