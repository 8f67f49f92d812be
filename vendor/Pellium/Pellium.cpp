// The window-extension library stand-in: it binds, sees every window and extends none of them.
#include "Pellium/Pellium_api.h"

extern "C" {

PELLIUM_EXPORT int PelliumGetInterfaceVersion() { return PELLIUM_INTERFACE_VERSION; }
PELLIUM_EXPORT void OnAfterCreateWindow(const wchar_t*, IExtension2*) {}
PELLIUM_EXPORT void OnBeforeCloseWindow(const wchar_t*, IExtension2*) {}
PELLIUM_EXPORT void OnNotify(const wchar_t*, const wchar_t*, const wchar_t*, IExtension2*) {}

// No control of its own: a "ZTControl_" element is left out of the window.
PELLIUM_EXPORT int OnCreateControl(const wchar_t*, const wchar_t*, IExtension2*, wchar_t** xml, int*) {
  if (xml) *xml = nullptr;
  return 0;
}

PELLIUM_EXPORT void FreeResult(wchar_t** xml) {
  if (!xml) return;
  delete[] *xml;
  *xml = nullptr;
}

PELLIUM_EXPORT void OnUserSideFunctionReturn(const wchar_t*, const wchar_t*, const wchar_t*, int, const wchar_t*,
                                             IExtension2*) {}
PELLIUM_EXPORT void GetUserInfo(const wchar_t*, IExtension2*) {}

}  // extern "C"
