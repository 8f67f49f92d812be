// Text conversion between the wide strings of the programs and the byte encodings they speak:
// UTF-8 and the system code page (a setting of this layer).
//
// wchar_t is 4 bytes here and holds one code point; counts of wide characters below are counts
// of wchar_t, not of UTF-16 units. Code that speaks of UTF-16 units converts with
// platform/base/utf.h.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define ERROR_INVALID_FLAGS 1004L

// The system code page: $AGENTDESK_CODEPAGE when it names a code page iconv knows, else 936
// (GBK). Read once per process, as a process's code page never changes under it on Windows.
UINT GetACP();
UINT GetOEMCP();

// cbMultiByte -1 converts up to and including the NUL; cchWideChar 0 asks for the size. Invalid
// input becomes U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
// Characters the code page lacks become lpDefaultChar (default "?") and set *lpUsedDefaultChar;
// both must be NULL for CP_UTF8, where a surrogate or out-of-range value becomes U+FFFD or fails
// under WC_ERR_INVALID_CHARS.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);
