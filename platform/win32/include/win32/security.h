// Process tokens and the terminal-services process list. A logon session here is a user: the
// session id of a process in the list is its real user id, and a token stands for the user and
// group of the process it was opened from.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/ansi.h"

typedef HANDLE* PHANDLE;

#ifndef ERROR_PRIVILEGE_NOT_HELD
#define ERROR_PRIVILEGE_NOT_HELD 1314L
#endif

#define TOKEN_QUERY 0x0008u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_ALL_ACCESS 0x000F01FFu

// Needs PROCESS_QUERY_INFORMATION on the process handle.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);

// Starts the program as the token's user. This layer does not change the user of a process it
// starts: a token of another user than this process's is refused with ERROR_PRIVILEGE_NOT_HELD,
// so a program is never started under the wrong account. Otherwise as CreateProcessA; the
// desktop of the start-up information is ignored.
BOOL CreateProcessAsUserA(HANDLE token, LPCSTR applicationName, LPSTR commandLine,
                          LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                          BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                          LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);

#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))

typedef struct _WTS_PROCESS_INFOA {
  DWORD SessionId;
  DWORD ProcessId;
  LPSTR pProcessName;  // the program file's name as a Windows name: "X.exe" for the program X
  void* pUserSid;      // always null here
} WTS_PROCESS_INFOA, *PWTS_PROCESS_INFOA;

// Every process of the machine, in /proc order; one block, freed with WTSFreeMemory. Only the
// local server and version 1 are supported.
BOOL WTSEnumerateProcessesA(HANDLE server, DWORD reserved, DWORD version, PWTS_PROCESS_INFOA* processInfo,
                            DWORD* count);
void WTSFreeMemory(PVOID memory);
