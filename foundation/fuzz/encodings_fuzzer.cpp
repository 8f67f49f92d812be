// Base64 and hex texts come from servers, start links and config files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/CBlowFishWrapper.h"
#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string decoded = Base64DecodeString(bytes);
  if (decoded.size() > size) std::abort();
  // Whatever decodes must encode back to a text that decodes the same.
  if (Base64DecodeString(Base64Encode(decoded)) != decoded) std::abort();

  const std::wstring wide = AnsiToWide(bytes);
  (void)Base64ToWStr(wide);
  std::wstring units = HexToWStr(wide);
  if (!units.empty() && WStrToHex(units).size() != wide.size()) std::abort();
  CBlowFishWrapper::GetInstance().DecryptWString(units);
  (void)UrlEncode(bytes);
  return 0;
}
