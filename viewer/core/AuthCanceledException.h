// The user cancelled authentication.
#pragma once

#include "viewer/core/AuthException.h"

// Lets a handler catch a cancellation apart from other failures, or with them as AuthException.
class AuthCanceledException : public AuthException {
 public:
  AuthCanceledException() = default;
  explicit AuthCanceledException(const wchar_t* message) : AuthException(message) {}
};
