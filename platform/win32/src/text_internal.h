// Code-page conversion shared by the text, ini and file parts of the layer.
#pragma once

#include <string>

#include "windows.h"

namespace win32 {

// CP_ACP, CP_OEMCP and CP_THREAD_ACP name the system code page; other values are taken as they
// are. Unknown code pages fail with ERROR_INVALID_PARAMETER in error.
UINT ResolveCodePage(UINT codePage);

// Bytes in a code page to wide text. Invalid bytes become U+FFFD, or make the call fail with
// ERROR_NO_UNICODE_TRANSLATION when strict.
bool DecodeCodePage(UINT codePage, const char* bytes, size_t size, bool strict, std::wstring& out,
                    DWORD& error);
// Wide text to a code page. For UTF-8, values that are no character become U+FFFD (or fail when
// strict); for other code pages characters they lack become defaultChar and set usedDefault.
bool EncodeCodePage(UINT codePage, const wchar_t* text, size_t count, bool strict,
                    const char* defaultChar, std::string& out, bool& usedDefault, DWORD& error);

// Whole strings in the system code page, with the lenient rules above.
std::string AnsiFromWide(const std::wstring& text);
std::wstring WideFromAnsi(const std::string& bytes);

// Names of files, ini sections and keys and registry keys compare without regard to case.
wchar_t FoldChar(wchar_t c);
std::wstring FoldCase(const std::wstring& text);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace win32
