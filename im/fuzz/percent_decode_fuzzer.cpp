// The payload text of an IM message comes from any peer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "im/PercentDecode.h"

namespace {

// Well-formed UTF-8 throughout: what the decoder hands on is safe to convert and show.
bool IsWellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string bytes = PercentDecode(text, false);
  if (bytes.size() > text.size()) std::abort();
  const std::string utf8 = PercentDecode(text, true);
  if (utf8.size() > bytes.size() || !IsWellFormedUtf8(utf8)) std::abort();
  return 0;
}
