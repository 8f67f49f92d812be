/*
 * Converts text between the wide StringStorage and a narrow string in the system code page. Each
 * conversion first asks Windows for the size, then fills a buffer of that size. The source length
 * of -1 makes both calls include the terminating NUL.
 */
#include "viewer/core/AnsiStringStorage.h"

#include <vector>

#include "viewer/core/Exception.h"
#include "windows.h"

AnsiStringStorage::AnsiStringStorage() = default;

AnsiStringStorage::AnsiStringStorage(const char* text) { setString(text); }

AnsiStringStorage::AnsiStringStorage(const StringStorage* text) { fromStringStorage(text); }

AnsiStringStorage::~AnsiStringStorage() = default;

void AnsiStringStorage::setString(const char* text) {
  if (!text) {
    m_text.clear();
    return;
  }
  m_text.assign(text);
}

void AnsiStringStorage::fromStringStorage(const StringStorage* text) {
  int size = WideCharToMultiByte(CP_ACP, 0, text->getString(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    m_text.clear();
    return;
  }
  std::vector<char> bytes(static_cast<size_t>(size));
  size = WideCharToMultiByte(CP_ACP, 0, text->getString(), -1, bytes.data(), size, nullptr, nullptr);
  // The buffer ends in NUL, so "ab" has a size of 3 here and a length of 2 in m_text.
  setString(size > 0 ? bytes.data() : "");
}

void AnsiStringStorage::toStringStorage(StringStorage* out) const {
  int size = MultiByteToWideChar(CP_ACP, 0, m_text.c_str(), -1, nullptr, 0);
  // An empty text still needs 1 character for its NUL, so 0 means failure.
  if (size <= 0) throw Exception(L"Cannot convert from Ansi to StringStorage");
  std::vector<wchar_t> wide(static_cast<size_t>(size));
  if (MultiByteToWideChar(CP_ACP, 0, m_text.c_str(), -1, wide.data(), size) <= 0) {
    throw Exception(L"Cannot convert from Ansi to StringStorage");
  }
  out->setString(wide.data());
}
