// A wide text with the same interface as StringStorage's basics; the target of the UTF-8 and
// command-line conversions.
#pragma once

#include <cstddef>
#include <string>

#include "viewer/core/StringStorage.h"

class UnicodeStringStorage {
 public:
  UnicodeStringStorage();
  explicit UnicodeStringStorage(const wchar_t* text);
  explicit UnicodeStringStorage(const StringStorage& text);
  virtual ~UnicodeStringStorage();

  virtual void setString(const wchar_t* text);

  const wchar_t* getString() const { return m_text.c_str(); }
  size_t getLength() const { return m_text.size(); }
  bool isEmpty() const { return m_text.empty(); }

  void fromStringStorage(const StringStorage& text) { setString(text.getString()); }
  void toStringStorage(StringStorage* out) const { out->setString(m_text.c_str()); }

 private:
  std::wstring m_text;
};
