/*
 * Keeps its own copy of a wide text. The converting constructors go through setString, where null
 * means empty, so getString never returns null.
 */
#include "viewer/core/UnicodeStringStorage.h"

UnicodeStringStorage::UnicodeStringStorage() = default;

UnicodeStringStorage::UnicodeStringStorage(const wchar_t* text) { setString(text); }

UnicodeStringStorage::UnicodeStringStorage(const StringStorage& text) { setString(text.getString()); }

UnicodeStringStorage::~UnicodeStringStorage() = default;

void UnicodeStringStorage::setString(const wchar_t* text) {
  if (!text) {
    m_text.clear();
    return;
  }
  m_text.assign(text);
}
