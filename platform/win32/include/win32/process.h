// Processes, command lines and libraries. Programs and libraries are named by Windows file
// name: "X.exe" is the executable "X" and "X.dll" the shared object "X.so" in the same folder;
// a bare name is looked for in the program's own folder, then in the current folder.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/window.h"  // the SW_ show commands of STARTUPINFOW and ShellExecuteW

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

// ---- Processes -------------------------------------------------------------------------------

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x00000008u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts a program. The program is the application name when given, else the first item of the
// command line. The child's argv is the command line split by CommandLineToArgvW, and its
// GetCommandLineW gives back the command line unchanged. The start-up information, the creation
// flags and handle inheritance are accepted and ignored (the child gets this process's standard
// streams and no other descriptors); an environment block or CREATE_SUSPENDED is not supported.
// Both handles of the answer are signaled when the process ends.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);

// Any process of the user, also one this process did not start. Fails with
// ERROR_INVALID_PARAMETER when no such process runs.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// STILL_ACTIVE while running; then the exit status, the code given to TerminateProcess, or
// 128 + the signal that ended it. A process this one did not start answers 0 once it has ended,
// its status being its parent's to collect.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Needs PROCESS_TERMINATE; fails with ERROR_ACCESS_DENIED once the process has ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);

// ---- Command lines ---------------------------------------------------------------------------

LPWSTR GetCommandLineW();
// Splits a command line as Windows does: the program item ends at the closing quote or the
// first blank; in the other items 2n backslashes before a quote are n backslashes and the quote
// opens or closes a quoted part, 2n+1 are n and a literal quote, and inside quotes a doubled
// quote is a literal quote. The array is one block, freed with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount);

// ---- Shell execution -------------------------------------------------------------------------

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SEE_MASK_NOASYNC 0x00000100u

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  } DUMMYUNIONNAME;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

// Starts a program file with the verb "open" (or none, or "runas", which starts it the same way:
// there is no elevation here). The working folder is lpDirectory, else the current one. A file
// that is not a program has no application to open it: SE_ERR_NOASSOC / ERROR_NO_ASSOCIATION.
// hInstApp is above 32 on success, else an SE_ERR_ code; hProcess is set with
// SEE_MASK_NOCLOSEPROCESS.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// The same; answers a value above 32 on success, else an SE_ERR_ code.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);

// The shell's special folders; only the desktop (CSIDL_DESKTOP) is known here, as
// "C:\\Users\\<user>\\Desktop". With create set a missing folder is made.
#define CSIDL_DESKTOP 0x0000
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// ---- Libraries -------------------------------------------------------------------------------

// Missing library (or one of its dependencies): ERROR_MOD_NOT_FOUND; a file that is not a
// loadable library: ERROR_BAD_EXE_FORMAT.
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
// Missing export: ERROR_PROC_NOT_FOUND. Lookups by ordinal are not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// NULL: the program itself; a name: a library this process has loaded, else ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
