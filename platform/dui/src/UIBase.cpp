/*
 * Provides the text helpers under the controls: case-blind comparison, the string class's cutting,
 * searching and formatting, a log sink shared by the process, and the readers that turn attribute
 * texts into rectangles, sizes, colours, flags and numbers. The readers report no errors: null or
 * unreadable text gives zero or false, so a caller cannot tell a bad value from a real zero.
 */
#include "dui/UIBase.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <mutex>

namespace DuiLib {
namespace {

std::mutex g_logLock;
LogSink g_logSink;

wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

}  // namespace

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  // Lower maps one character to one character, so texts of different length can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

int CDuiString::CompareNoCase(LPCTSTR other) const {
  std::wstring a(*this), b(other ? other : L"");
  for (auto& c : a) c = Lower(c);
  for (auto& c : b) c = Lower(c);
  return a.compare(b);
}

CDuiString CDuiString::Mid(int start, int count) const {
  if (start < 0) start = 0;
  // Without this check substr would throw for a start past the end. Mid(1, 2) of "abcd" gives
  // "bc"; a negative count takes the rest.
  if (static_cast<size_t>(start) >= size()) return CDuiString();
  return substr(static_cast<size_t>(start), count < 0 ? npos : static_cast<size_t>(count));
}

int CDuiString::Find(TCHAR ch, int start) const {
  size_t at = find(ch, start < 0 ? 0 : static_cast<size_t>(start));
  return at == npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(LPCTSTR text, int start) const {
  size_t at = find(text ? text : L"", start < 0 ? 0 : static_cast<size_t>(start));
  return at == npos ? -1 : static_cast<int>(at);
}

void CDuiString::MakeLower() {
  for (auto& c : *this) c = Lower(c);
}

CDuiString CDuiString::Format(LPCTSTR format, ...) {
  wchar_t buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  // vswprintf reports a negative count when the text does not fit the buffer, so an overlong
  // result comes back empty, not cut.
  if (n < 0) n = 0;
  return CDuiString(buffer, static_cast<size_t>(n));
}

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_logSink = std::move(sink);
}

void LogError(const std::wstring& text) {
  LogSink sink;
  {
    // The sink is copied under the lock and called after its release, so a sink may itself log or
    // replace the sink without deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(g_logLock);
    sink = g_logSink;
  }
  if (sink) {
    sink(text);
    return;
  }
  std::fprintf(stderr, "dui: %ls\n", text.c_str());
}

namespace {

// Reads up to max integers separated by commas (blanks allowed).
int ParseInts(LPCTSTR value, long* out, int max) {
  if (!value) return 0;
  int count = 0;
  const wchar_t* p = value;
  while (*p && count < max) {
    while (*p == L' ' || *p == L'\t') ++p;
    wchar_t* end = nullptr;
    long v = std::wcstol(p, &end, 10);
    // No digits were read here, so parsing ends: "1,,3" yields only the 1, and the caller's
    // remaining slots keep their values.
    if (end == p) break;
    out[count++] = v;
    p = end;
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p != L',') break;
    ++p;
  }
  return count;
}

}  // namespace

RECT ParseRect(LPCTSTR value) {
  long v[4] = {0, 0, 0, 0};
  // Numbers the text lacks stay 0: "10,5" gives {10, 5, 0, 0}.
  ParseInts(value, v, 4);
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
}

SIZE ParseSize(LPCTSTR value) {
  long v[2] = {0, 0};
  ParseInts(value, v, 2);
  return SIZE{static_cast<LONG>(v[0]), static_cast<LONG>(v[1])};
}

DWORD ParseColor(LPCTSTR value) {
  if (!value) return 0;
  while (*value == L' ' || *value == L'#') ++value;
  // "#FF102030" and "0xFF102030" give the same value. Short forms are not filled up: "#102030"
  // leaves the top byte 0.
  if (value[0] == L'0' && (value[1] == L'x' || value[1] == L'X')) value += 2;
  return static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
}

bool ParseBool(LPCTSTR value) { return value && (EqualNoCase(value, L"true") || std::wcscmp(value, L"1") == 0); }

int ParseInt(LPCTSTR value) { return value ? static_cast<int>(std::wcstol(value, nullptr, 10)) : 0; }

}  // namespace DuiLib
