// An operation that is not allowed in the current state.
#pragma once

#include "viewer/core/Exception.h"

class OperationNotPermittedException : public Exception {
 public:
  OperationNotPermittedException() = default;
  explicit OperationNotPermittedException(const wchar_t* message) : Exception(message) {}
};
