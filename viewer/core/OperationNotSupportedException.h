// An operation that this object or the peer does not offer.
#pragma once

#include "viewer/core/Exception.h"

class OperationNotSupportedException : public Exception {
 public:
  OperationNotSupportedException() = default;
  explicit OperationNotSupportedException(const wchar_t* message) : Exception(message) {}
};
