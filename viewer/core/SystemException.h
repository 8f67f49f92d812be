// A failed system call: the caller's text (if any) with the system's description of the error.
#pragma once

#include "viewer/core/Exception.h"

class SystemException : public Exception {
 public:
  // Both take the calling thread's last Win32 error code.
  SystemException();
  explicit SystemException(const wchar_t* userText);
  explicit SystemException(int errorCode);
  SystemException(const wchar_t* userText, int errorCode);

  int getErrorCode() const { return m_errorCode; }
  const wchar_t* getSystemErrorDescription() const { return m_systemMessage.getString(); }

 private:
  void createMessage(const wchar_t* userText, int errorCode);

  StringStorage m_systemMessage;
  int m_errorCode = 0;
};
