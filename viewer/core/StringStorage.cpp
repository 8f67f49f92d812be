/*
 * Holds the text in one std::wstring and gives it out as a NUL-terminated pointer. Assignment,
 * getSubstring() and the formatting methods store their result through the virtual setString(),
 * while the append, remove, lower-case and UTF-8 input methods change m_text directly, so an
 * override of setString() does not see those changes. There is no locking.
 */
#include "viewer/core/StringStorage.h"

#include <cwctype>

#include "platform/base/utf.h"
#include "viewer/core/Exception.h"
#include "viewer/core/wide_format.h"

StringStorage::StringStorage() = default;

StringStorage::StringStorage(const wchar_t* text) { setString(text); }

StringStorage::StringStorage(const StringStorage& other) : m_text(other.m_text) {}

StringStorage::~StringStorage() = default;

StringStorage& StringStorage::operator=(const StringStorage& other) {
  // The text travels as a pointer, so it ends at the first NUL, whereas the copy constructor takes
  // the whole string.
  if (this != &other) setString(other.getString());
  return *this;
}

void StringStorage::setString(const wchar_t* text) {
  if (!text) {
    m_text.clear();
    return;
  }
  m_text.assign(text);
}

void StringStorage::appendString(const wchar_t* text) {
  if (text) m_text.append(text);
}

void StringStorage::appendChar(wchar_t ch) { m_text.push_back(ch); }

bool StringStorage::endsWith(wchar_t ch) const { return !m_text.empty() && m_text.back() == ch; }

void StringStorage::getSubstring(size_t start, size_t end, StringStorage* out) const {
  size_t length = m_text.size();
  size_t from = start < length ? start : length;
  // end is inclusive; end + 1 must not wrap for end == npos.
  size_t to = end >= length ? length : end + 1;
  // Covers an end before the start as well as a start at or past the end of the text.
  if (to <= from) {
    out->setString(L"");
    return;
  }
  // Start 2 and end 4 of "abcdef" give "cde". The separate copy lets out be this same object.
  std::wstring part = m_text.substr(from, to - from);
  out->setString(part.c_str());
}

void StringStorage::remove(size_t start, size_t count) {
  size_t length = m_text.size();
  // Testing start first keeps length - start from wrapping, and the subtraction avoids an overflow
  // in start + count.
  if (start > length || count > length - start) {
    throw Exception(L"An incorrect StringStorage::remove() usage");
  }
  m_text.erase(start, count);
}

// chars is an array of count characters and needs no terminating NUL. The characters that stay
// keep their order.
void StringStorage::removeChars(const wchar_t* chars, size_t count) {
  if (!chars || count == 0) return;
  std::wstring kept;
  kept.reserve(m_text.size());
  for (wchar_t c : m_text) {
    bool drop = false;
    for (size_t i = 0; i < count; ++i) {
      if (chars[i] == c) {
        drop = true;
        break;
      }
    }
    if (!drop) kept.push_back(c);
  }
  m_text.swap(kept);
}

size_t StringStorage::findChar(wchar_t ch) const {
  size_t at = m_text.find(ch);
  return at == std::wstring::npos ? npos : at;
}

size_t StringStorage::findLast(wchar_t ch) const {
  size_t at = m_text.rfind(ch);
  return at == std::wstring::npos ? npos : at;
}

size_t StringStorage::findOneOf(const wchar_t* chars) const {
  // A null or empty set matches nothing.
  if (!chars || !*chars) return npos;
  size_t at = m_text.find_first_of(chars);
  return at == std::wstring::npos ? npos : at;
}

void StringStorage::toLowerCase() {
  for (wchar_t& c : m_text) {
    if (iswalpha(static_cast<wint_t>(c))) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
  }
}

// A null text equals nothing, not even the empty string.
bool StringStorage::isEqualTo(const wchar_t* text) const { return text && m_text == text; }

bool StringStorage::isEqualTo(const StringStorage* other) const { return other && m_text == other->m_text; }

void StringStorage::format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatList(fmt, args);
  va_end(args);
}

void StringStorage::formatList(const wchar_t* fmt, va_list args) {
  // The result is complete before m_text changes, so an argument may point into this text.
  std::wstring text = wide_format::formatList(fmt, args);
  setString(text.c_str());
}

void StringStorage::toUtf8(std::vector<char>* bytes) const {
  std::string utf8;
  // The extra character is the terminating NUL, which is why even an empty text yields one byte.
  utf::AppendUtf8(m_text.c_str(), m_text.size() + 1, utf8, utf::Surrogates::kJoinPairs);
  if (utf8.empty()) throw Exception(L"Cannot convert a string to the UTF8 format");
  bytes->assign(utf8.begin(), utf8.end());
}

void StringStorage::fromUtf8(const char* bytes, size_t size) {
  if (!bytes || size == 0) throw Exception(L"Cannot convert a string from the UTF8 format");
  std::wstring text = utf::WideFromUtf8(bytes, size);
  // Cutting at the first NUL drops the terminator that toUtf8() writes. m_text is replaced only at
  // the swap, so an exception before it leaves the old text in place.
  size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  m_text.swap(text);
}
