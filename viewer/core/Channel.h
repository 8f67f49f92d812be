// A two-way byte stream that can be closed (a socket, a file).
#pragma once

#include "viewer/core/InputStream.h"
#include "viewer/core/OutputStream.h"

class Channel : public InputStream, public OutputStream {
 public:
  ~Channel() override {}
  virtual void close() = 0;
};
