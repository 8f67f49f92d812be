// The binding of the window-extension library "Pellium.dll", bound at start-up; the program does
// not start without it. Every call is skipped while the library is not bound, and each export
// is looked up when it is called.
//
// Called on the windows' thread.
#pragma once

#include <string>

#include "foundation/ZTVendorLibrary.h"
#include "vendor/Pellium/Pellium_api.h"

class CZTExtension {
 public:
  // The message of a start-up without a usable library.
  static const wchar_t* const kLoadFailedText;

  static CZTExtension& GetInstance();

  // Binds the library: it must load and answer the interface version the program was built
  // for. The answer is kept: later calls return the first one.
  bool Load();
  bool IsLoaded() const { return m_bound; }

  void OnAfterCreateWindow(const std::wstring& windowName, IExtension2* window);
  void OnBeforeCloseWindow(const std::wstring& windowName, IExtension2* window);
  void OnNotify(const std::wstring& windowName, const std::wstring& type, const std::wstring& sender,
                IExtension2* window);
  // True when the library built the control: *xml then holds its layout, to be given back with
  // FreeResult.
  bool OnCreateControl(const std::wstring& windowName, const std::wstring& className, IExtension2* window,
                       wchar_t** xml, int* reserved);
  void FreeResult(wchar_t** xml);
  void OnUserSideFunctionReturn(const std::wstring& dllFile, const std::wstring& funName, const std::wstring& inParam,
                                bool ok, const std::wstring& outParam, IExtension2* host);
  void GetUserInfo(const std::wstring& account, IExtension2* window);

  CZTExtension();

 private:
  template <typename Function>
  Function Bound(const char* exportName) {
    return m_bound ? m_library.Find<Function>(exportName) : nullptr;
  }

  ZTVendorLibrary m_library;
  bool m_tried = false;
  bool m_bound = false;
};
