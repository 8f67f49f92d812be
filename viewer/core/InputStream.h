// A source of bytes. read moves at least one and at most size bytes and reports failure only by
// throwing (IOException and its family); it never returns 0 for a non-zero request.
#pragma once

#include <cstddef>

class InputStream {
 public:
  virtual ~InputStream() {}
  virtual size_t read(void* buffer, size_t size) = 0;
};
