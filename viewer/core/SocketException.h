// A failed socket call; the message is the system's text for the socket error code.
#pragma once

#include "viewer/core/Exception.h"

class SocketException : public Exception {
 public:
  // Takes the calling thread's last socket error code.
  SocketException();
  explicit SocketException(int errorCode);
  explicit SocketException(const wchar_t* message);

  int getErrorCode() const { return m_errorCode; }

 private:
  int m_errorCode = 0;
};
