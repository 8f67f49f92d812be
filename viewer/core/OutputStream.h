// A sink of bytes. write moves at least one and at most size bytes and reports failure only by
// throwing (IOException and its family).
#pragma once

#include <cstddef>

class OutputStream {
 public:
  virtual ~OutputStream() {}
  virtual size_t write(const void* buffer, size_t size) = 0;
  virtual void flush() {}
};
