// A failure to authenticate with the peer.
#pragma once

#include "viewer/core/Exception.h"

class AuthException : public Exception {
 public:
  AuthException() = default;
  explicit AuthException(const wchar_t* message) : Exception(message) {}
};
