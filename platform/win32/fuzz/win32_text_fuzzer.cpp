// Outside bytes through the code-page and UTF-16 decoders: no crash, and what decodes cleanly
// encodes back to the same bytes.
#include <cstdlib>
#include <string>

#include "platform/base/utf.h"
#include "windows.h"

// Runs the input through two code pages, each with lenient and strict decoding, then through the
// UTF-16 pair. Each conversion first asks for the length and then fills a buffer of exactly that
// size, and the two counts must agree. Any broken expectation aborts, which the fuzzer reports as
// a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(936)}) {
    for (DWORD flags : {DWORD{0}, static_cast<DWORD>(MB_ERR_INVALID_CHARS)}) {
      int needed = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
      // Strict decoding refuses malformed input, which is a valid outcome, so that combination is
      // skipped.
      if (needed <= 0) continue;
      std::wstring text(static_cast<size_t>(needed), L'\0');
      if (MultiByteToWideChar(codePage, flags, bytes, length, text.data(), needed) != needed) std::abort();
      int back = WideCharToMultiByte(codePage, 0, text.data(), needed, nullptr, 0, nullptr, nullptr);
      if (back <= 0) std::abort();
      std::string encoded(static_cast<size_t>(back), '\0');
      if (WideCharToMultiByte(codePage, 0, text.data(), needed, encoded.data(), back, nullptr, nullptr) != back) {
        std::abort();
      }
      // Lenient decoding may replace bad bytes, so only strict UTF-8 must return the exact input.
      if (codePage == CP_UTF8 && flags == MB_ERR_INVALID_CHARS && encoded != std::string(bytes, size)) std::abort();
    }
  }
  // Compares decoded texts, not bytes, so only what the first decoding produced has to survive.
  std::wstring fromUtf16 = utf::WideFromUtf16Le(data, size);
  std::wstring again = utf::WideFromUtf16Le(utf::Utf16LeFromWide(fromUtf16));
  if (again != fromUtf16) std::abort();
  return 0;
}
