// Authentication failed for a reason the peer did not name.
#pragma once

#include "viewer/core/AuthException.h"

class AuthUnknownException : public AuthException {
 public:
  AuthUnknownException() = default;
  explicit AuthUnknownException(const wchar_t* message) : AuthException(message) {}
};
