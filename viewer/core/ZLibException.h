// A failure of a zlib inflate or deflate step.
#pragma once

#include "viewer/core/Exception.h"

class ZLibException : public Exception {
 public:
  ZLibException() = default;
  explicit ZLibException(const wchar_t* message) : Exception(message) {}
};
