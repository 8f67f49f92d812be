// How errors are described and shown: system message texts for error codes (FormatMessageW with
// FORMAT_MESSAGE_FROM_SYSTEM, in English and, for the socket errors, in Chinese) and the
// process's error mode.
#pragma once

#include <cstdarg>

#include "win32/types.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define LANG_CHINESE 0x04
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
#define PRIMARYLANGID(l) (static_cast<WORD>(l) & 0x3ff)

typedef WORD LANGID;

// The language of the user interface, the system's language setting here: $AGENTDESK_LANGID (a
// decimal language id such as 2052 or 1033) when it is set, else Chinese (Simplified, 2052) on a
// Chinese system code page (936, 54936) and US English (1033) on any other. Read once.
LANGID GetUserDefaultUILanguage();
LANGID GetUserDefaultLangID();

#define ERROR_MR_MID_NOT_FOUND 317L

// Socket error codes, as the socket calls report them through GetLastError.
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAENOTSOCK 10038L
#define WSAEMSGSIZE 10040L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTUNREACH 10065L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L

// Only FORMAT_MESSAGE_FROM_SYSTEM is served (inserts are never expanded). A neutral language id
// (0, or MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)) means the user's language; a Chinese one gives
// the Chinese text where there is one, every other language the English text. Returns the
// characters written without the terminator; 0 with ERROR_MR_MID_NOT_FOUND for a code without a
// text, or ERROR_INSUFFICIENT_BUFFER when the text does not fit.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);

#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u

// The process's error mode, returning the previous one. No error boxes exist on this platform, so
// the mode is only kept for callers that set and restore it.
UINT SetErrorMode(UINT mode);
