/*
 * Converts, formats, parses and splits text, with private helpers doing the shared work. The
 * integer readers use one digit scanner whose result is clamped to int, and both formatting
 * functions use one routine that first rewrites the Windows format for the local C library. Two
 * pieces of state last for the whole process: the item separator, which the shorter message
 * parsers read on each call, and the random generator behind its lock.
 */
#include "foundation/string_helpers.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <ctime>
#include <mutex>
#include <random>

#include "windows.h"

namespace {

// The first call only measures, the second fills. Passing the length instead of -1 lets NULs
// inside the text through and keeps a terminator out of the result. The API counts in int, hence
// the INT_MAX limit.
std::string WideToMultiByte(UINT codePage, const std::wstring& text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const int count = static_cast<int>(text.size());
  int size = WideCharToMultiByte(codePage, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  size = WideCharToMultiByte(codePage, 0, text.data(), count, out.data(), size, nullptr, nullptr);
  if (size <= 0) return std::string();
  out.resize(static_cast<size_t>(size));
  return out;
}

std::wstring MultiByteToWide(UINT codePage, const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
  const int count = static_cast<int>(text.size());
  int size = MultiByteToWideChar(codePage, 0, text.data(), count, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  size = MultiByteToWideChar(codePage, 0, text.data(), count, out.data(), size);
  if (size <= 0) return std::wstring();
  out.resize(static_cast<size_t>(size));
  return out;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Windows' wide printf reads %s and %c as wide and %S/%C as narrow; the C library here reads them
// the other way round. Rewrites one format into the local meaning so callers keep Windows code.
std::wstring ToLocalFormat(const wchar_t* format) {
  // "%I64d %s %S %hs" becomes "%lld %ls %s %s". Flags, width and precision are copied as they
  // stand; the length modifier is held back, because its final form depends on the conversion
  // letter.
  std::wstring out;
  const wchar_t* p = format;
  while (*p) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == L'%') {
      out += *p++;
      continue;
    }
    while (*p && std::wcschr(L"-+ #0'", *p)) out += *p++;
    while (*p && (IsDigit(*p) || *p == L'*')) out += *p++;
    if (*p == L'.') {
      out += *p++;
      while (*p && (IsDigit(*p) || *p == L'*')) out += *p++;
    }
    std::wstring length;
    bool narrow = false;
    bool wide = false;
    for (;;) {
      if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        length = L"ll";
        p += 3;
      } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        p += 3;
      } else if (*p == L'I') {
        length = L"z";
        ++p;
      } else if (*p == L'h') {
        narrow = true;
        length += *p++;
      } else if (*p == L'l' || *p == L'L' || *p == L'q' || *p == L'j' || *p == L'z' || *p == L't') {
        if (*p == L'l') wide = true;
        length += *p++;
      } else {
        break;
      }
    }
    const wchar_t conversion = *p;
    if (!conversion) break;
    ++p;
    // Here l is implied unless h was given, so %s and %ls both become %ls. For the capital letters
    // narrow is the default, and only an explicit l makes them wide.
    if (conversion == L's' || conversion == L'c') {
      out += narrow ? L"" : L"l";
      out += conversion;
    } else if (conversion == L'S' || conversion == L'C') {
      out += wide ? L"l" : L"";
      out += conversion == L'S' ? L's' : L'c';
    } else {
      out += length;
      out += conversion;
    }
  }
  return out;
}

bool FormatV(std::wstring& out, const wchar_t* format, va_list args) {
  if (!format) return false;
  const std::wstring local = ToLocalFormat(format);
  // A 512-character buffer covers nearly every call; longer results get a bigger one rather
  // than being cut or dropped.
  size_t capacity = 512;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring buffer(capacity, L'\0');
    va_list copy;
    // vswprintf uses up the argument list it is given, so each attempt works on a fresh copy.
    va_copy(copy, args);
    // Cleared because an old EINVAL left by another call would end the retries below.
    errno = 0;
    const int written = std::vswprintf(buffer.data(), capacity, local.c_str(), copy);
    va_end(copy);
    if (written >= 0) {
      buffer.resize(static_cast<size_t>(written));
      out = std::move(buffer);
      return true;
    }
    // vswprintf gives -1 both for a bad format and for a result that does not fit; only a
    // result that did not fit fills the whole buffer.
    if (errno == EILSEQ || errno == EINVAL) return false;
    // The eighth and last attempt has 512 * 4^7 = 8388608 characters, the ending NUL included; a
    // longer result gives false with out unchanged.
    capacity *= 4;
  }
  return false;
}

long long LeadingNumber(const std::wstring& text, size_t& pos, bool allowSign) {
  pos = 0;
  while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t')) ++pos;
  bool negative = false;
  if (allowSign && pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) {
    negative = text[pos] == L'-';
    ++pos;
  }
  long long value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    // Growth stops once value passes INT_MAX, so long long cannot overflow, yet pos still moves
    // past the remaining digits. For "99999999999" the value stays at 9999999999 after ten digits,
    // and ClampToInt makes it INT_MAX.
    if (value < static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[pos] - L'0');
    ++pos;
  }
  return negative ? -value : value;
}

int ClampToInt(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Created on first use, so code that runs during static initialization can already read it.
// References handed out stay valid, since setting a separator changes this same string.
std::wstring& SeparatorStorage() {
  static std::wstring separator(1, L'\0');
  return separator;
}

}  // namespace

std::string WideToAnsi(const std::wstring& text) { return WideToMultiByte(CP_ACP, text); }
std::wstring AnsiToWide(const std::string& text) { return MultiByteToWide(CP_ACP, text); }
std::string WideToUtf8(const std::wstring& text) { return WideToMultiByte(CP_UTF8, text); }

bool WideToUtf8(const std::wstring& text, std::string& out) {
  out = WideToMultiByte(CP_UTF8, text);
  return !out.empty();
}

std::wstring Utf8ToWide(const std::string& text) { return MultiByteToWide(CP_UTF8, text); }

bool FormatWStr(std::wstring& out, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = FormatV(out, format, args);
  va_end(args);
  return ok;
}

std::wstring FormatWStr(const wchar_t* format, ...) {
  std::wstring out;
  va_list args;
  va_start(args, format);
  FormatV(out, format, args);
  va_end(args);
  return out;
}

std::wstring IntToWStr(int value) { return std::to_wstring(value); }

int WStrToInt(const std::wstring& text) {
  if (text.empty() || !IsDigit(text[0])) return 0;
  size_t pos = 0;
  return ClampToInt(LeadingNumber(text, pos, false));
}

int WStrToSignedInt(const std::wstring& text) {
  size_t pos = 0;
  return ClampToInt(LeadingNumber(text, pos, true));
}

double WStringToDouble(const std::wstring& text) {
  if (text.empty()) return 0.0;
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  const double value = std::wcstod(begin, &end);
  if (end == begin) return 0.0;
  return value;
}

int VersionToNumber(const std::wstring& text) {
  std::wstring digits;
  for (wchar_t c : text) {
    // Without the dots the part boundaries are gone: "3.10" gives 310, more than the 40 of "4.0",
    // so compare only versions whose parts have equal widths.
    if (c != L'.') digits += c;
  }
  size_t pos = 0;
  return ClampToInt(LeadingNumber(digits, pos, false));
}

void SplitString(const std::wstring& text, const std::wstring& separator,
                 std::vector<std::wstring>& pieces) {
  if (separator.empty()) {
    pieces.push_back(text);
    return;
  }
  size_t start = 0;
  for (;;) {
    const size_t found = text.find(separator, start);
    if (found == std::wstring::npos) break;
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  pieces.push_back(start <= text.size() ? text.substr(start) : std::wstring());
}

void SplitWStr(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& pieces) {
  size_t start = 0;
  // For "a,,b," start equals the length after the last separator, so the loop ends with "a", ""
  // and "b"; SplitString would add one more empty piece.
  while (start < text.size()) {
    size_t found = text.find(separator, start);
    if (found == std::wstring::npos) found = text.size();
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::wstring::npos) {
    text.replace(pos, what.size(), with);
    // Stepping over the inserted text makes the loop end even when with contains what, as in
    // replacing "a" by "aa".
    pos += with.size();
  }
}

std::wstring FormatClientId(const std::wstring& numberText) {
  size_t pos = 0;
  const int value = ClampToInt(LeadingNumber(numberText, pos, false));
  wchar_t buffer[32];
  // %08d sets a minimum width: "42" gives "f00000042", while 2147483647 gives 11 characters, which
  // IsClientIdText does not accept.
  std::swprintf(buffer, 32, L"f%08d", value);
  return buffer;
}

void FormatClientId(const std::wstring& numberText, std::wstring& out) {
  out = FormatClientId(numberText);
}

std::string FormatClientId(const std::string& numberText) {
  const std::wstring wide(numberText.begin(), numberText.end());
  const std::wstring id = FormatClientId(wide);
  return std::string(id.begin(), id.end());
}

bool IsClientIdText(const std::wstring& text) {
  if (text.size() != 9) return false;
  if (text[0] != L'f' && !IsDigit(text[0])) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

std::wstring MakeRandomNumberText() {
  static std::mutex lock;
  static std::mt19937 generator(static_cast<unsigned>(std::time(nullptr)));
  std::lock_guard<std::mutex> guard(lock);
  // Drawing changes the generator, hence the lock. The mask keeps 31 bits, so the number lies
  // between 0 and 2147483647 and fits an int.
  return std::to_wstring(generator() & 0x7fffffffu);
}

const std::wstring& GetItemSeparator() { return SeparatorStorage(); }

void SetItemSeparator(wchar_t separator) { SeparatorStorage().assign(1, separator); }

void ParseMessageItems(const std::wstring& text, wchar_t separator,
                       std::map<std::wstring, std::wstring>& items, const wchar_t*& data) {
  static const std::wstring kDataItem = L"data:";
  data = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::wstring::npos) end = text.size();
    if (end == start) {  // doubled separator
      start = end + 1;
      continue;
    }
    // This test comes before the search for ':' and ignores end, so the payload may itself hold
    // separators. With '|' as separator, "a:1|b:2:3|data:x|y" gives a = "1", b = "2:3" and data at
    // "x|y".
    if (text.compare(start, kDataItem.size(), kDataItem) == 0) {
      // The pointer is good only while text lives unchanged, so text must not be a temporary that
      // ends before data is used.
      data = text.c_str() + start + kDataItem.size();
      return;
    }
    const size_t colon = text.find(L':', start);
    if (colon == std::wstring::npos || colon >= end) return;
    // emplace keeps an existing key, and items is not cleared first, so entries the caller left in
    // it win over those of the text.
    items.emplace(text.substr(start, colon - start), text.substr(colon + 1, end - colon - 1));
    start = end + 1;
  }
}

void ParseMessageItems(const std::wstring& text, std::map<std::wstring, std::wstring>& items,
                       const wchar_t*& data) {
  const std::wstring& separator = GetItemSeparator();
  ParseMessageItems(text, separator.empty() ? L'\0' : separator[0], items, data);
}

void ParseMessageItems(const std::wstring& text, std::map<std::wstring, std::wstring>& items) {
  const wchar_t* data = nullptr;
  ParseMessageItems(text, items, data);
}
