/*
 * Parses a whole text as one decimal int, writing the result only after every check has passed.
 */
#include "viewer/core/string_parsing.h"

#include <climits>
#include <cwctype>

bool parseIntStrict(const wchar_t* text, int* out) {
  if (!text || !out) return false;
  const wchar_t* p = text;
  while (*p && iswspace(static_cast<wint_t>(*p))) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') {
    negative = *p == L'-';
    ++p;
  }
  if (*p < L'0' || *p > L'9') return false;
  long long value = 0;
  // The negative limit is one larger, so -2147483648 is accepted while 2147483648 is refused.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  while (*p >= L'0' && *p <= L'9') {
    value = value * 10 + (*p - L'0');
    // Checking after each digit keeps value far from overflowing, however long the text.
    if (value > limit) return false;
    ++p;
  }
  if (*p != L'\0') return false;
  *out = static_cast<int>(negative ? -value : value);
  return true;
}
