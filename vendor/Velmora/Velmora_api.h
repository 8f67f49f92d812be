/* The updater library's exported interface, resolved by name after "Velmora.dll" (Velmora.so
 * here) is loaded from the program's folder.
 *
 * The stand-in reads its settings from "Velmora.ini" in the program folder: section [Update],
 * "version" is the version on offer (none: no update). An update is on offer when that version
 * is newer than the running one.
 */
#ifndef VELMORA_API_H
#define VELMORA_API_H

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VELMORA_EXPORT __declspec(dllexport)
#else
#define VELMORA_EXPORT __attribute__((visibility("default")))
#endif

#define VELMORA_NO_UPDATE 0
#define VELMORA_UPDATE_AVAILABLE 1
#define VELMORA_ERROR (-1)

/* programFolder ends with a backslash; currentVersion is "a.b.c.d". On VELMORA_UPDATE_AVAILABLE
 * the offered version is written to newVersion (at most capacity - 1 characters and a NUL). */
typedef int (*VelmoraCheckUpdateFn)(const wchar_t* programFolder, const wchar_t* currentVersion,
                                    wchar_t* newVersion, int capacity);
VELMORA_EXPORT int VelmoraCheckUpdate(const wchar_t* programFolder, const wchar_t* currentVersion,
                                      wchar_t* newVersion, int capacity);

/* Starts the update to the offered version; the program ends after a 0 answer so that its
 * files can be replaced. parent is the window for the updater's messages, or null. */
typedef int (*VelmoraStartUpdateFn)(const wchar_t* programFolder, HWND parent);
VELMORA_EXPORT int VelmoraStartUpdate(const wchar_t* programFolder, HWND parent);

#ifdef __cplusplus
}
#endif

#endif
