/*
 * Converts between money texts and whole cents without floating point, so no amount is rounded.
 * ParseCents writes its result only on success.
 */
#include "ui/webchat/money_text.h"

#include <cwchar>

namespace money_text {

bool ParseCents(const std::wstring& text, long long& cents) {
  long long whole = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    whole = whole * 10 + (text[i] - L'0');
    // Checked at each digit, so whole stays small enough that neither the next step nor the
    // multiplication by 100 below can overflow.
    if (whole > kMaxCents / 100) return false;
  }
  const bool digitsBefore = i > 0;
  long long fraction = 0;
  if (i < text.size() && text[i] == L'.') {
    ++i;
    size_t decimals = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++decimals) {
      if (decimals == 2) return false;
      fraction = fraction * 10 + (text[i] - L'0');
    }
    if (decimals == 0 || !digitsBefore) return false;
    // A single decimal means tenths: "12.5" gives 12 * 100 + 50 = 1250.
    if (decimals == 1) fraction *= 10;
  }
  if (i != text.size()) return false;
  const long long value = whole * 100 + fraction;
  if (value > kMaxCents) return false;
  cents = value;
  return true;
}

std::wstring FormatCents(long long cents) {
  const bool negative = cents < 0;
  // Negated as unsigned, because the smallest long long has no positive counterpart.
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
  wchar_t text[48];
  std::swprintf(text, 48, L"%ls%llu.%02llu", negative ? L"-" : L"", magnitude / 100, magnitude % 100);
  return text;
}

}  // namespace money_text
