// An amount from the web API or the customer's program as the support chat window reads it:
// what is accepted lies within the bound and reads back the same from its formatted text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/webchat/money_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  long long cents = -1;
  if (!money_text::ParseCents(text, cents)) {
    if (cents != -1) std::abort();
    return 0;
  }
  if (cents < 0 || cents > money_text::kMaxCents) std::abort();
  long long again = -1;
  if (!money_text::ParseCents(money_text::FormatCents(cents), again) || again != cents) std::abort();
  return 0;
}
