// Base of every viewer exception. Thrown by value and caught by reference: a catch of Exception&
// catches every class below it.
#pragma once

#include "viewer/core/StringStorage.h"

class Exception {
 public:
  Exception();
  explicit Exception(const wchar_t* message);
  virtual ~Exception();

  const wchar_t* getMessage() const { return m_message.getString(); }

 protected:
  StringStorage m_message;
};
