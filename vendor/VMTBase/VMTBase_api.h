/* The base library's exported interface: C functions resolved by name, on each call, after
 * "VMTBase.dll" (VMTBase.so here) is loaded from the program's folder.
 *
 * The library keeps status logs in shared memory of its own, so that every program of the
 * suite on the machine writes into the same logs and any of them can dump all of them. A log
 * is named by its part ("TCP_Status", "Report", ...) and holds "key=value" lines, the newest
 * last; a key written again replaces its line.
 *
 * Texts are wide and NUL-terminated. Functions that fill a buffer return the number of
 * characters of the whole answer (without its NUL) and write at most capacity - 1 of them plus
 * the NUL; call again with a larger buffer when the answer did not fit. Safe from any thread.
 */
#ifndef VMTBASE_API_H
#define VMTBASE_API_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VMTBASE_EXPORT __declspec(dllexport)
#else
#define VMTBASE_EXPORT __attribute__((visibility("default")))
#endif

#define VMTBASE_PART_CHARS 32   /* a part name has fewer characters */
#define VMTBASE_LINE_CHARS 512  /* longer lines are refused */
#define VMTBASE_REPORT_PART L"Report"

/* Every log as "[part]" lines followed by its "key=value" lines, each ending in CR LF. */
typedef int (*DumpAllVMTLogsFn)(wchar_t* buffer, int capacity);
VMTBASE_EXPORT int DumpAllVMTLogs(wchar_t* buffer, int capacity);

/* The value of key in part of a dump text: the rest of the first line of that part that begins
 * with key, after a "=" that follows the key. -1 when there is no such line. */
typedef int (*GetVMTStatusValueFn)(const wchar_t* dump, const wchar_t* key, const wchar_t* part, wchar_t* buffer,
                                   int capacity);
VMTBASE_EXPORT int GetVMTStatusValue(const wchar_t* dump, const wchar_t* key, const wchar_t* part, wchar_t* buffer,
                                     int capacity);

/* Sets key=value in the log of part. Returns 0, or -1 for a bad argument or when the logs are
 * out of room. */
typedef int (*WriteVMTStatusFn)(const wchar_t* part, const wchar_t* key, const wchar_t* value);
VMTBASE_EXPORT int WriteVMTStatus(const wchar_t* part, const wchar_t* key, const wchar_t* value);

/* Reports a named status event: it is kept as eventName=text in the "Report" log. */
typedef int (*ReportVMTStatusFn)(const wchar_t* eventName, const wchar_t* text);
VMTBASE_EXPORT int ReportVMTStatus(const wchar_t* eventName, const wchar_t* text);

#ifdef __cplusplus
}
#endif

#endif
