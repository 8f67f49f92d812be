/*
 * Converts text between code pages and wchar_t, folds case for name comparisons, and offers the
 * Win32 conversion calls on top of that. MultiByteToWideChar and WideCharToMultiByte check
 * arguments and flags, measure the input, let DecodeCodePage or EncodeCodePage build a whole
 * string, and copy it out once it is known to fit. UTF-8 goes to the utf helpers, the other code
 * pages through iconv descriptors cached per thread. The system code page is settled at the first
 * GetACP call and stays fixed for the life of the process.
 */
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <unordered_map>

#include "core.h"
#include "text_internal.h"

namespace win32 {
namespace {

// Used by GetACP when AGENTDESK_CODEPAGE is unset, empty or rejected.
constexpr UINT kDefaultCodePage = 936;

std::string IconvName(UINT codePage) { return "CP" + std::to_string(codePage); }

// iconv descriptors are not thread-safe and costly to open, so each thread keeps its own.
class IconvCache {
 public:
  // Runs when the thread ends, as Descriptor holds the cache in a thread_local. Failed opens are
  // not stored, so each entry can be closed.
  ~IconvCache() {
    for (auto& entry : descriptors_) iconv_close(entry.second);
  }
  // toWide: code page -> wchar_t, else wchar_t -> code page. (iconv_t)-1 when unknown.
  iconv_t Get(UINT codePage, bool toWide) {
    // The low bit holds the direction: 936 to wide text is key 1873, the way back 1872. Widening
    // first keeps the top bit of the code page from being shifted out.
    uint64_t key = (static_cast<uint64_t>(codePage) << 1) | (toWide ? 1 : 0);
    auto it = descriptors_.find(key);
    if (it != descriptors_.end()) return it->second;
    std::string name = IconvName(codePage);
    iconv_t cd = toWide ? iconv_open("WCHAR_T", name.c_str()) : iconv_open(name.c_str(), "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    descriptors_.emplace(key, cd);
    return cd;
  }

 private:
  std::unordered_map<uint64_t, iconv_t> descriptors_;
};

// The descriptor stays owned by the thread's cache, so callers must not close it. It is reset
// before each use because an earlier conversion may have stopped halfway and left a shift state
// behind.
iconv_t Descriptor(UINT codePage, bool toWide) {
  thread_local IconvCache cache;
  iconv_t cd = cache.Get(codePage, toWide);
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return cd;
}

// Opens and closes a descriptor just to see whether iconv knows the name. It runs inside GetACP's
// static initialisation, so it must not call GetACP or resolve CP_ACP.
bool CodePageKnown(UINT codePage) {
  if (codePage == CP_UTF8) return true;
  iconv_t cd = iconv_open("WCHAR_T", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

}  // namespace

// One step is enough: GetACP refuses values up to 3, so it cannot return one of these aliases
// itself.
UINT ResolveCodePage(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return GetACP();
  return codePage;
}

// error is written on failure alone, so look at it only after a false result.
bool DecodeCodePage(UINT codePage, const char* bytes, size_t size, bool strict, std::wstring& out,
                    DWORD& error) {
  codePage = ResolveCodePage(codePage);
  out.clear();
  if (codePage == CP_UTF8) {
    // Without strict, a false result is passed over and the text the helper appended stands.
    if (!utf::AppendWideFromUtf8(bytes, size, out) && strict) {
      error = ERROR_NO_UNICODE_TRANSLATION;
      return false;
    }
    return true;
  }
  iconv_t cd = Descriptor(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // No code page iconv knows yields more characters than bytes (plus the reset below).
  std::wstring buffer(size + 1, L'\0');
  char* in = const_cast<char*>(bytes);
  size_t inLeft = size;
  char* outPtr = reinterpret_cast<char*>(buffer.data());
  size_t outLeft = buffer.size() * sizeof(wchar_t);
  while (inLeft > 0) {
    // On an error iconv has already moved in and outPtr up to the bad sequence, so the text before
    // it is kept and the loop resumes from there.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) {
      error = ERROR_INVALID_PARAMETER;
      return false;
    }
    if (strict) {
      error = ERROR_NO_UNICODE_TRANSLATION;
      return false;
    }
    // Skip one byte of the bad or truncated sequence and go on from a clean state.
    *reinterpret_cast<wchar_t*>(outPtr) = utf::kReplacement;
    outPtr += sizeof(wchar_t);
    outLeft -= sizeof(wchar_t);
    // Dropping a single byte lets the ones behind it be decoded afresh: three bytes with just the
    // middle one bad give three characters, the middle one U+FFFD.
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // outLeft counts bytes, the buffer characters. Three bytes decoded to three characters leave one
  // of four slots free, so the size becomes 4 - 1 = 3.
  buffer.resize(buffer.size() - outLeft / sizeof(wchar_t));
  out = std::move(buffer);
  return true;
}

bool EncodeCodePage(UINT codePage, const wchar_t* text, size_t count, bool strict,
                    const char* defaultChar, std::string& out, bool& usedDefault, DWORD& error) {
  codePage = ResolveCodePage(codePage);
  out.clear();
  usedDefault = false;
  if (codePage == CP_UTF8) {
    if (!utf::AppendUtf8(text, count, out) && strict) {
      error = ERROR_NO_UNICODE_TRANSLATION;
      return false;
    }
    return true;
  }
  iconv_t cd = Descriptor(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // Takes at most two bytes, enough for a double-byte character, and copies them unconverted. An
  // empty defaultChar drops the character instead of replacing it.
  std::string fallback = defaultChar ? std::string(defaultChar, strnlen(defaultChar, 2)) : "?";
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
  size_t inLeft = count * sizeof(wchar_t);
  // A first guess that the loops double when it falls short; ten characters start with 36 bytes.
  std::string buffer(count * 2 + 16, '\0');
  size_t used = 0;
  while (inLeft > 0) {
    // Taken anew on each pass, since a resize may move the buffer; used is the offset that
    // survives it.
    char* outPtr = buffer.data() + used;
    size_t outLeft = buffer.size() - used;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = buffer.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    // The input pointer stands behind what was already converted, so going on with more room
    // neither loses nor repeats text.
    if (errno == E2BIG) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) {
      error = ERROR_INVALID_PARAMETER;
      return false;
    }
    // A character the code page lacks: put the default character in its place.
    if (buffer.size() - used < fallback.size()) buffer.resize(buffer.size() * 2);
    // The buffer has at least 16 bytes, so one doubling surely makes room for the two bytes at
    // most that are written here.
    buffer.replace(used, fallback.size(), fallback);
    used += fallback.size();
    usedDefault = true;
    in += sizeof(wchar_t);
    inLeft -= sizeof(wchar_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Shift-state encodings end with a return to the initial state.
  for (;;) {
    char* outPtr = buffer.data() + used;
    size_t outLeft = buffer.size() - used;
    size_t rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    used = buffer.size() - outLeft;
    if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(used);
  out = std::move(buffer);
  return true;
}

// ASCII is folded by hand and so does not depend on the locale; from 0x80 up the result follows
// the locale that towlower uses.
wchar_t FoldChar(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + (L'a' - L'A'));
  if (c < 0x80) return c;
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

std::wstring FoldCase(const std::wstring& text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = FoldChar(c);
  return folded;
}

// Folding maps one character to one character, so strings of different length cannot be equal and
// no folded copies are needed.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

// The result is not checked: if the conversion fails, the caller gets an empty string.
std::string AnsiFromWide(const std::wstring& text) {
  std::string out;
  bool usedDefault = false;
  DWORD error = 0;
  EncodeCodePage(CP_ACP, text.data(), text.size(), false, nullptr, out, usedDefault, error);
  return out;
}

std::wstring WideFromAnsi(const std::string& bytes) {
  std::wstring out;
  DWORD error = 0;
  DecodeCodePage(CP_ACP, bytes.data(), bytes.size(), false, out, error);
  return out;
}

}  // namespace win32

// The lambda runs once, even when threads race for the first call; later changes to the
// environment variable have no effect.
UINT GetACP() {
  static const UINT codePage = [] {
    const char* value = std::getenv("AGENTDESK_CODEPAGE");
    if (!value || !*value) return win32::kDefaultCodePage;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(value, &end, 10);
    // The whole value must be a number, so "936x" is refused. Values up to 3 are refused because
    // aliases such as CP_ACP lie there.
    if (*end == '\0' && parsed > 3 && parsed <= 65535 && win32::CodePageKnown(static_cast<UINT>(parsed))) {
      return static_cast<UINT>(parsed);
    }
    std::fprintf(stderr, "win32: code page \"%s\" from AGENTDESK_CODEPAGE is not available; using %u\n",
                 value, win32::kDefaultCodePage);
    return win32::kDefaultCodePage;
  }();
  return codePage;
}

UINT GetOEMCP() { return GetACP(); }

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Of the accepted flags, MB_ERR_INVALID_CHARS alone changes the conversion; the others are let
  // through without effect.
  const DWORD allowed = win32::ResolveCodePage(CodePage) == CP_UTF8
                            ? MB_ERR_INVALID_CHARS
                            : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted too, so "ab" gives 3. With an explicit length
  // no terminator is added.
  size_t size = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::wstring out;
  DWORD error = 0;
  if (!win32::DecodeCodePage(CodePage, lpMultiByteStr, size, (dwFlags & MB_ERR_INVALID_CHARS) != 0, out, error)) {
    SetLastError(error);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(wchar_t));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool utf8 = win32::ResolveCodePage(CodePage) == CP_UTF8;
  // As on Windows, UTF-8 takes no default character, and asking whether one was used is an error.
  if (utf8 && (lpDefaultChar || lpUsedDefaultChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // WC_ERR_INVALID_CHARS is refused outside UTF-8, so through this call strict encoding happens
  // for UTF-8 alone.
  const DWORD allowed = utf8 ? WC_ERR_INVALID_CHARS
                             : WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
  if (dwFlags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t count = cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  std::string out;
  bool usedDefault = false;
  DWORD error = 0;
  if (!win32::EncodeCodePage(CodePage, lpWideCharStr, count, (dwFlags & WC_ERR_INVALID_CHARS) != 0,
                             lpDefaultChar, out, usedDefault, error)) {
    SetLastError(error);
    return 0;
  }
  if (out.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before the size checks, so a size query and a buffer that is too small report it as well.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, out.data(), out.size());
  return static_cast<int>(out.size());
}
