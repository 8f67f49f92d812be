// The narrow ("A") forms that the helper programs call. Narrow text is in the system code page
// (GetACP); each call converts and goes through its wide form, so it behaves as that one does.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/process.h"
#include "win32/window.h"

// The process's command line in the system code page, as GetCommandLineW gives it.
LPSTR GetCommandLineA();
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// Debugger output: written to the standard error stream when $AGENTDESK_DEBUG_OUTPUT is set
// (no debugger listens here otherwise).
void OutputDebugStringA(LPCSTR text);

HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// WM_COPYDATA passes its bytes unchanged; other messages as SendMessageW.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEventA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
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
} STARTUPINFOA, *LPSTARTUPINFOA;

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);

typedef struct _SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  } DUMMYUNIONNAME;
  HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);

// A process is "idle for input" here once it takes window messages (it has made a window and
// listens for messages from other processes). 0 then, WAIT_TIMEOUT after the time, WAIT_FAILED
// when the process ended first or the handle is no process.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);
