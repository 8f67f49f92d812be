// The viewer's wide text: every window text, path, log line and protocol string of the viewer code
// passes through it. Indexes are character indexes; a search that finds nothing returns npos.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

class StringStorage {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  StringStorage();
  StringStorage(const wchar_t* text);
  StringStorage(const StringStorage& other);
  virtual ~StringStorage();
  StringStorage& operator=(const StringStorage& other);

  // A null text counts as the empty string here and everywhere below.
  virtual void setString(const wchar_t* text);

  const wchar_t* getString() const { return m_text.c_str(); }
  size_t getLength() const { return m_text.size(); }
  bool isEmpty() const { return m_text.empty(); }

  void appendString(const wchar_t* text);
  void appendChar(wchar_t ch);
  bool endsWith(wchar_t ch) const;

  // Characters from start to end inclusive, both clamped to the text; empty when end < start.
  void getSubstring(size_t start, size_t end, StringStorage* out) const;
  // Throws Exception when start + count runs past the end; the text is then left unchanged.
  void remove(size_t start, size_t count);
  void removeChars(const wchar_t* chars, size_t count);

  size_t findChar(wchar_t ch) const;
  size_t findLast(wchar_t ch) const;
  size_t findOneOf(const wchar_t* chars) const;

  void toLowerCase();
  bool isEqualTo(const wchar_t* text) const;
  bool isEqualTo(const StringStorage* other) const;
  bool isEqualTo(const StringStorage& other) const { return isEqualTo(&other); }

  // printf-style formatting with Windows wide-format conventions (%s and %c take wide arguments,
  // %S and %C narrow ones, %I64d is a 64-bit integer). No length limit.
  void format(const wchar_t* fmt, ...);
  void formatList(const wchar_t* fmt, va_list args);

  // UTF-8 of the text INCLUDING the terminating NUL (the empty string gives one zero byte).
  void toUtf8(std::vector<char>* bytes) const;
  // Converts size UTF-8 bytes; a NUL among them ends the text. Invalid sequences become U+FFFD.
  // Throws Exception when nothing can be converted (size 0).
  void fromUtf8(const char* bytes, size_t size);

 private:
  std::wstring m_text;
};
