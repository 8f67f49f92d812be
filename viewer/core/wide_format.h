// printf-style formatting of wide texts with the conventions the viewer code is written for:
// in a wide format %s and %c take wide arguments and %S and %C narrow ones, %I64d/%I64u/%I64x are
// 64-bit, %I is pointer-sized. The C library here reads %s as narrow, so formats are rewritten first.
#pragma once

#include <cstdarg>
#include <string>

namespace wide_format {

// The format rewritten for this platform's vswprintf.
std::wstring translateFormat(const wchar_t* fmt);
// The formatted text, of any length. A format the library cannot apply yields the format itself.
std::wstring formatList(const wchar_t* fmt, va_list args);
std::wstring format(const wchar_t* fmt, ...);

}  // namespace wide_format
