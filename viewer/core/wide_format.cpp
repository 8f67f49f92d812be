#include "viewer/core/wide_format.h"

#include <cwchar>
#include <vector>

namespace wide_format {
namespace {

bool isFlag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\''; }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A text that no argument could make this long is not worth trying to format.
const size_t kMaxFormattedChars = 64u * 1024 * 1024;

}  // namespace

std::wstring translateFormat(const wchar_t* fmt) {
  std::wstring out;
  if (!fmt) return out;
  const wchar_t* p = fmt;
  while (*p) {
    if (*p != L'%') {
      out.push_back(*p++);
      continue;
    }
    out.push_back(*p++);
    if (*p == L'%') {
      out.push_back(*p++);
      continue;
    }
    while (isFlag(*p)) out.push_back(*p++);
    if (*p == L'*') {
      out.push_back(*p++);
    } else {
      while (isDigit(*p)) out.push_back(*p++);
    }
    if (*p == L'.') {
      out.push_back(*p++);
      if (*p == L'*') {
        out.push_back(*p++);
      } else {
        while (isDigit(*p)) out.push_back(*p++);
      }
    }
    // Length: 'n' narrow (h), 'w' wide (l, w), or other C modifiers kept as they are.
    wchar_t width = 0;
    std::wstring length;
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      length = L"ll";
      p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
      p += 3;
    } else if (p[0] == L'I') {
      length = L"z";
      p += 1;
    } else if (p[0] == L'h' && p[1] == L'h') {
      length = L"hh";
      p += 2;
    } else if (p[0] == L'l' && p[1] == L'l') {
      length = L"ll";
      p += 2;
    } else if (p[0] == L'h') {
      width = L'n';
      length = L"h";
      p += 1;
    } else if (p[0] == L'l' || p[0] == L'w') {
      width = L'w';
      length = L"l";
      p += 1;
    } else if (p[0] == L'L' || p[0] == L'z' || p[0] == L'j' || p[0] == L't' || p[0] == L'q') {
      length.push_back(p[0]);
      p += 1;
    }
    wchar_t conv = *p;
    if (!conv) {
      out += length;
      break;
    }
    ++p;
    if (conv == L's' || conv == L'S' || conv == L'c' || conv == L'C') {
      bool wide = width == L'w' || (width == 0 && (conv == L's' || conv == L'c'));
      if (wide) out.push_back(L'l');
      out.push_back((conv == L's' || conv == L'S') ? L's' : L'c');
      continue;
    }
    out += length;
    out.push_back(conv);
  }
  return out;
}

std::wstring formatList(const wchar_t* fmt, va_list args) {
  if (!fmt) return std::wstring();
  std::wstring translated = translateFormat(fmt);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int written = vswprintf(buffer.data(), buffer.size(), translated.c_str(), copy);
    va_end(copy);
    if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
      return std::wstring(buffer.data(), static_cast<size_t>(written));
    }
    // vswprintf does not say how much room it needs (and fails the same way on a narrow argument
    // it cannot convert), so grow and stop at a bound.
    if (buffer.size() >= kMaxFormattedChars) return std::wstring(fmt);
    buffer.resize(buffer.size() * 4);
  }
}

std::wstring format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::wstring out = formatList(fmt, args);
  va_end(args);
  return out;
}

}  // namespace wide_format
