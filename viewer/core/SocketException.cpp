#include "viewer/core/SocketException.h"

#include "viewer/core/system_error_text.h"
#include "windows.h"

SocketException::SocketException() : SocketException(static_cast<int>(GetLastError())) {}

SocketException::SocketException(int errorCode) : m_errorCode(errorCode) {
  // The system text in the user's language as it comes, inserts ignored, at most 1024 characters.
  system_error_text::lookup(static_cast<DWORD>(errorCode), 1024, &m_message, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
}

SocketException::SocketException(const wchar_t* message) : Exception(message) {}
