// Kernel objects and the calls around them: critical sections, threads, time, events, mutexes,
// waits, shared memory and the local heap. Handles are closed with CloseHandle (handle.h).
#pragma once

#include "win32/types.h"
#include "win32/errors.h"

#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

// ---- Waits -----------------------------------------------------------------------------------

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u

#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u

// Waits on mutexes, events, threads and processes. A mutex or an auto-reset event is taken
// by the wait that reports it.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- Critical sections -----------------------------------------------------------------------

// Recursive for the owner thread. The storage holds the lock of this platform; callers use the
// structure only through the functions below.
typedef struct _RTL_CRITICAL_SECTION {
  alignas(8) unsigned char Storage[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---- Interlocked operations (full barriers) --------------------------------------------------

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

// ---- Threads ---------------------------------------------------------------------------------

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// The handle is signaled when the thread returns; *threadId is its GetCurrentThreadId().
// CREATE_SUSPENDED is not supported (ERROR_NOT_SUPPORTED).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

DWORD GetCurrentThreadId();   // the kernel's thread id
// The calling thread's pseudo handle; only SetThreadPriority takes it.
HANDLE GetCurrentThread();
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
// The calling thread only, and never above normal (the system's nice value of the thread:
// below normal 5, lowest 10, idle 19); ERROR_INVALID_PARAMETER otherwise.
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD GetCurrentProcessId();  // the process id
// The calling process's pseudo handle; only GetProcessAffinityMask takes it.
HANDLE GetCurrentProcess();
// The processors (bit n: processor n, the first 64) the process may run on, as the calling
// thread's affinity says (threads it starts inherit it), and those the system has.
// ERROR_INVALID_HANDLE for any handle but GetCurrentProcess().
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
void Sleep(DWORD milliseconds);

// ---- Time ------------------------------------------------------------------------------------

// Milliseconds of a monotonic clock; the 32-bit count wraps after 49.7 days as on Windows.
// Global atoms, 0xC000 to 0xFFFF; strings compare without regard to case. The table is the
// process's (on Windows the session's).
ATOM GlobalAddAtomW(LPCWSTR text);
ATOM GlobalFindAtomW(LPCWSTR text);
ATOM GlobalDeleteAtom(ATOM atom);  // 0 on success, the atom when it is not in the table

DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The system's version (ntdll's RtlGetVersion): this layer reports Windows 10.0.19045.
typedef struct _RTL_OSVERSIONINFOW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
} RTL_OSVERSIONINFOW, *PRTL_OSVERSIONINFOW;
LONG RtlGetVersion(PRTL_OSVERSIONINFOW info);
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);  // UTC
void GetSystemTimeAsFileTime(LPFILETIME time);
// FILETIME counts 100 ns intervals since 1601-01-01 UTC. Out-of-range fields fail with
// ERROR_INVALID_PARAMETER.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);

// ---- Events ----------------------------------------------------------------------------------

#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u

// Named events ("Global\..." or "Local\...", a bare name is Local) are shared with other
// processes of the user. Creating an existing name answers a handle to it and sets
// ERROR_ALREADY_EXISTS; its reset kind and state are then those of the existing event.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---- Mutexes ---------------------------------------------------------------------------------

#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

// A named mutex exists while a handle to it is open in any process; the handles of a process
// that dies close with it, and a mutex it owned is reported to the next owner as WAIT_ABANDONED.
// Ownership is recursive for the owner thread.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// ---- File mappings (shared memory) -----------------------------------------------------------

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Only memory backed mappings (file == INVALID_HANDLE_VALUE); new memory is zeroed. A named
// mapping lives while a handle or a view of it is open in any process.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Offsets are multiples of 64 KiB; bytes 0 maps the rest of the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T bytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);

// ---- Local heap (blocks handed out by the layer, e.g. CommandLineToArgvW) -------------------

typedef HANDLE HLOCAL;
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);  // NULL on success
