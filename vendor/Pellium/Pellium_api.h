// The window-extension library's interface: the extension interface that every window of the
// program hands to the library, and the library's exports, resolved by name after
// "Pellium.dll" (Pellium.so here) is loaded from the program's folder.
//
// Texts are wide NUL-terminated strings unless said otherwise. The library calls the interface
// on the thread that called it (the window's thread).
#ifndef PELLIUM_API_H
#define PELLIUM_API_H

#include "windows.h"

#if defined(_WIN32)
#define PELLIUM_EXPORT __declspec(dllexport)
#else
#define PELLIUM_EXPORT __attribute__((visibility("default")))
#endif

namespace DuiLib {
class CPaintManagerUI;
}

// What a window offers the library. The order of the operations is the library's binary
// interface: never reorder them.
class IExtension {
 public:
  virtual HWND GetHWND() = 0;
  virtual void ShowMessage(const wchar_t* text, HWND parent) = 0;
  virtual void OpenWebDialog(const wchar_t* title, const wchar_t* url, HWND parent, int width, int height) = 0;
  virtual void SetValue(const wchar_t* name, const wchar_t* value) = 0;
  // Writes the value's length (characters) and, when above 0, a buffer of length + 1 characters
  // holding the value; an unknown name touches neither. The buffer goes back through FreeValue.
  virtual void GetValue(const wchar_t* name, wchar_t** buffer, int* length) = 0;
  virtual void CallUserSideFunction(const wchar_t* dllFile, const wchar_t* funName, const wchar_t* inParam) = 0;
  virtual void ShowCustomAppraise(const wchar_t* url, int width, int height) = 0;
  virtual void FreeValue(wchar_t** buffer) = 0;
  // Four UTF-8 texts.
  virtual void SetCustomerInfo(const char* company, const char* contact, const char* phone,
                               const char* fixedNumber) = 0;

 protected:
  ~IExtension() = default;  // windows own themselves; the library never deletes one
};

class IExtension2 : public IExtension {
 public:
  virtual DuiLib::CPaintManagerUI* GetPaintManager() = 0;

 protected:
  ~IExtension2() = default;
};

// The interface version the program was built against; Load refuses a library that answers
// another one.
#define PELLIUM_INTERFACE_VERSION 2

extern "C" {

typedef int (*PelliumGetInterfaceVersionFn)();
typedef void (*OnAfterCreateWindowFn)(const wchar_t* windowName, IExtension2* window);
typedef void (*OnBeforeCloseWindowFn)(const wchar_t* windowName, IExtension2* window);
typedef void (*OnNotifyFn)(const wchar_t* windowName, const wchar_t* type, const wchar_t* sender,
                           IExtension2* window);
// Non-zero when the library builds the control: *xml then holds the control's layout,
// allocated by the library and given back through FreeResult.
typedef int (*OnCreateControlFn)(const wchar_t* windowName, const wchar_t* className, IExtension2* window,
                                 wchar_t** xml, int* reserved);
typedef void (*FreeResultFn)(wchar_t** xml);
// The customer's answer to a call of one of its extensions; host is the chat window or null.
typedef void (*OnUserSideFunctionReturnFn)(const wchar_t* dllFile, const wchar_t* funName, const wchar_t* inParam,
                                           int ok, const wchar_t* outParam, IExtension2* host);
// Asks for the library's information on a customer account; it answers later through the
// window's SetCustomerInfo.
typedef void (*GetUserInfoFn)(const wchar_t* account, IExtension2* window);

PELLIUM_EXPORT int PelliumGetInterfaceVersion();
PELLIUM_EXPORT void OnAfterCreateWindow(const wchar_t* windowName, IExtension2* window);
PELLIUM_EXPORT void OnBeforeCloseWindow(const wchar_t* windowName, IExtension2* window);
PELLIUM_EXPORT void OnNotify(const wchar_t* windowName, const wchar_t* type, const wchar_t* sender,
                             IExtension2* window);
PELLIUM_EXPORT int OnCreateControl(const wchar_t* windowName, const wchar_t* className, IExtension2* window,
                                   wchar_t** xml, int* reserved);
PELLIUM_EXPORT void FreeResult(wchar_t** xml);
PELLIUM_EXPORT void OnUserSideFunctionReturn(const wchar_t* dllFile, const wchar_t* funName, const wchar_t* inParam,
                                             int ok, const wchar_t* outParam, IExtension2* host);
PELLIUM_EXPORT void GetUserInfo(const wchar_t* account, IExtension2* window);

}  // extern "C"

#endif
