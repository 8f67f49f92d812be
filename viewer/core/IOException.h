// A failure to read or write a stream, file or socket.
#pragma once

#include "viewer/core/Exception.h"

class IOException : public Exception {
 public:
  IOException() = default;
  explicit IOException(const wchar_t* message) : Exception(message) {}
};
