/*
 * Judges names by their characters alone, without touching the disk; the offer and relative checks
 * cut at backslashes and leave each piece to IsSafeNameComponent.
 */
#include "chatxfer/transfer_names.h"

#include <cwchar>

bool IsSafeNameComponent(const std::wstring& name) {
  if (name.empty()) return false;
  bool onlyDotsAndBlanks = true;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
    if (c != L'.' && c != L' ') onlyDotsAndBlanks = false;
  }
  return !onlyDotsAndBlanks;
}

bool IsSafeTransferName(const std::wstring& name, bool isFile) {
  if (isFile) return IsSafeNameComponent(name);
  if (name.size() < 2 || name.back() != L'\\') return false;
  return IsSafeNameComponent(name.substr(0, name.size() - 1));
}

bool IsSafeRelativeName(const std::wstring& name) {
  if (name.empty()) return true;
  const size_t end = name.back() == L'\\' ? name.size() - 1 : name.size();
  size_t start = 0;
  for (;;) {
    size_t next = name.find(L'\\', start);
    if (next == std::wstring::npos || next > end) next = end;
    // Empty pieces fail here: "a\\b" yields "a", then "", and a lone "\" has end 0 and yields "".
    // "a\b\" passes with "a" and "b".
    if (!IsSafeNameComponent(name.substr(start, next - start))) return false;
    if (next == end) return true;
    start = next + 1;
  }
}
