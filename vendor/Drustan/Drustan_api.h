/* The crash-report library's exported interface, resolved by name after "Drustan.dll"
 * (Drustan.so here) is loaded from the program's folder.
 *
 * The stand-in keeps each report on the machine: it copies the crash files into a folder of
 * their own under "log_dump" in the program folder, "log_dump\<YYYYMMDD-HHMMSS>_<unique id>\",
 * with a "report.txt" that names the unique id and the files.
 */
#ifndef DRUSTAN_API_H
#define DRUSTAN_API_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define DRUSTAN_EXPORT __declspec(dllexport)
#else
#define DRUSTAN_EXPORT __attribute__((visibility("default")))
#endif

#define DRUSTAN_MAX_ID_CHARS 32

/* programFolder ends with a backslash; uniqueId is letters and digits only (at most
 * DRUSTAN_MAX_ID_CHARS). A crash file that is missing is left out of the report. Returns 0
 * when the report was kept, -1 otherwise. */
typedef int (*DrustanReportFn)(const wchar_t* programFolder, const wchar_t* uniqueId, const wchar_t* errorLogPath,
                               const wchar_t* dumpPath);
DRUSTAN_EXPORT int DrustanReport(const wchar_t* programFolder, const wchar_t* uniqueId, const wchar_t* errorLogPath,
                                 const wchar_t* dumpPath);

#ifdef __cplusplus
}
#endif

#endif
