// A channel over a local file that can also move its position.
#pragma once

#include <cstdint>

#include "viewer/core/Channel.h"

class FileChannel : public Channel {
 public:
  ~FileChannel() override {}
  virtual void seek(int64_t offset) = 0;
};
