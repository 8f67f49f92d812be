// The end of a stream or file came before the bytes a reader needed.
#pragma once

#include "viewer/core/IOException.h"

class EOFException : public IOException {
 public:
  EOFException() = default;
  explicit EOFException(const wchar_t* message) : IOException(message) {}
};
