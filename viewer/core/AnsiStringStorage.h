// A narrow text in the system code page, kept with its terminating NUL.
#pragma once

#include <string>

#include "viewer/core/StringStorage.h"

class AnsiStringStorage {
 public:
  AnsiStringStorage();
  explicit AnsiStringStorage(const char* text);
  // Converted with the system code page; characters it lacks become "?".
  explicit AnsiStringStorage(const StringStorage* text);
  virtual void setString(const char* text);
  virtual ~AnsiStringStorage();

  const char* getString() const { return m_text.c_str(); }
  size_t getLength() const { return m_text.size(); }

  void fromStringStorage(const StringStorage* text);
  // Throws Exception "Cannot convert from Ansi to StringStorage".
  void toStringStorage(StringStorage* out) const;

 private:
  std::string m_text;
};
