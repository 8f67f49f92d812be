// The web API's rights answer, as any bytes: parsed twice into one table, which never grants a
// right to an empty key or to a key the answer never named.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/string_helpers.h"
#include "session/ZTAgentRights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  ZTAgentRights rights;
  rights.Parse(text);
  rights.Parse(text);
  if (rights.HasRight(L"")) std::abort();
  // A key the text does not hold cannot have been granted anything.
  const std::wstring key = L"\x1F\x1E";
  if (text.find(key) == std::wstring::npos && rights.HasRight(key)) std::abort();
  return 0;
}
