// A command line that cannot be understood.
#pragma once

#include "viewer/core/Exception.h"

class CommandLineFormatException : public Exception {
 public:
  CommandLineFormatException() = default;
  explicit CommandLineFormatException(const wchar_t* message) : Exception(message) {}
};
