/* The customer-side extension library's exported interface, resolved by name after
 * "Quorrel.dll" (Quorrel.so here) is loaded from the program's folder. The plug-ins it knows
 * are the files of the program folder's "user_extension" folder, which are sent to customers.
 */
#ifndef QUORREL_API_H
#define QUORREL_API_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QUORREL_EXPORT __declspec(dllexport)
#else
#define QUORREL_EXPORT __attribute__((visibility("default")))
#endif

/* The version text of the plug-in file at path ("1.0.0.0"). Returns the characters of the
 * whole answer (without its NUL) and writes at most capacity - 1 of them plus the NUL; -1 when
 * the file is no plug-in. */
typedef int (*GetExtensionVersionFn)(const wchar_t* path, wchar_t* buffer, int capacity);
QUORREL_EXPORT int GetExtensionVersion(const wchar_t* path, wchar_t* buffer, int capacity);

#ifdef __cplusplus
}
#endif

#endif
