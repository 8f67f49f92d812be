/*
 * Compares visitor names character by character, ignoring case; names of different length never
 * match.
 */
#include "im/ZTChatSessionItem.h"

#include <cwctype>

bool IsSameVisitor(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}
