// Money texts of the support chat window: balances and prices from the web API and the
// customer's program, read in cents so that sums and differences come out exact.
#pragma once

#include <string>

namespace money_text {

// The largest amount read, in cents: far above any balance, far below overflow of a sum.
constexpr long long kMaxCents = 100000000000000LL;

// An amount as digits with at most two decimals ("12", "12.5", "12.50"); the empty text is 0.
// False for a sign, a third decimal, blanks, other characters or more than kMaxCents.
bool ParseCents(const std::wstring& text, long long& cents);
// The amount with two decimals ("87.50", "-2.50").
std::wstring FormatCents(long long cents);

}  // namespace money_text
