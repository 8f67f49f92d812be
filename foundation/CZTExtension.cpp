/*
 * Passes window, control and user events on to functions of an add-on library, Pellium.dll. Load
 * checks the library's interface version once and remembers the outcome; each forwarding method
 * then asks Bound for its function and does nothing when it gets none, so callers need not know
 * whether the library is there.
 */
#include "foundation/CZTExtension.h"

#include "foundation/CZTLog.h"

const wchar_t* const CZTExtension::kLoadFailedText = L"扩展DLL文件接口函数不正确";

CZTExtension& CZTExtension::GetInstance() {
  static CZTExtension instance;
  return instance;
}

CZTExtension::CZTExtension() : m_library(L"Pellium.dll") {}

bool CZTExtension::Load() {
  if (m_tried) return m_bound;
  // Set before the attempt, so a failure is remembered too: later calls return false at once and
  // the log gets one line, not one per event.
  m_tried = true;
  auto version = m_library.Find<PelliumGetInterfaceVersionFn>("PelliumGetInterfaceVersion");
  if (!version) {
    WriteLog(L"Pellium.dll: not loaded or without its interface version");
    return false;
  }
  const int answer = version();
  // Only an exact match is accepted, newer versions included, because calling a function through a
  // differing signature would corrupt its arguments.
  if (answer != PELLIUM_INTERFACE_VERSION) {
    WriteLog(L"Pellium.dll: interface version " + std::to_wstring(answer) + L", expected " +
             std::to_wstring(PELLIUM_INTERFACE_VERSION));
    return false;
  }
  m_bound = true;
  return true;
}

void CZTExtension::OnAfterCreateWindow(const std::wstring& windowName, IExtension2* window) {
  // The text pointers are guaranteed only during the call; the library has to copy what it wants
  // to keep.
  if (auto call = Bound<OnAfterCreateWindowFn>("OnAfterCreateWindow")) call(windowName.c_str(), window);
}

void CZTExtension::OnBeforeCloseWindow(const std::wstring& windowName, IExtension2* window) {
  if (auto call = Bound<OnBeforeCloseWindowFn>("OnBeforeCloseWindow")) call(windowName.c_str(), window);
}

void CZTExtension::OnNotify(const std::wstring& windowName, const std::wstring& type, const std::wstring& sender,
                            IExtension2* window) {
  if (auto call = Bound<OnNotifyFn>("OnNotify")) call(windowName.c_str(), type.c_str(), sender.c_str(), window);
}

bool CZTExtension::OnCreateControl(const std::wstring& windowName, const std::wstring& className, IExtension2* window,
                                   wchar_t** xml, int* reserved) {
  auto call = Bound<OnCreateControlFn>("OnCreateControl");
  // True needs both a nonzero answer and a text in *xml, so after true the caller can read *xml
  // without testing it.
  return call && call(windowName.c_str(), className.c_str(), window, xml, reserved) != 0 && xml && *xml;
}

void CZTExtension::FreeResult(wchar_t** xml) {
  if (auto call = Bound<FreeResultFn>("FreeResult")) call(xml);
}

void CZTExtension::OnUserSideFunctionReturn(const std::wstring& dllFile, const std::wstring& funName,
                                            const std::wstring& inParam, bool ok, const std::wstring& outParam,
                                            IExtension2* host) {
  if (auto call = Bound<OnUserSideFunctionReturnFn>("OnUserSideFunctionReturn")) {
    call(dllFile.c_str(), funName.c_str(), inParam.c_str(), ok ? 1 : 0, outParam.c_str(), host);
  }
}

void CZTExtension::GetUserInfo(const std::wstring& account, IExtension2* window) {
  if (auto call = Bound<GetUserInfoFn>("GetUserInfo")) call(account.c_str(), window);
}
