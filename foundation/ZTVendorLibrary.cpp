/*
 * Loads a library beside the program once and resolves its exports, with the mutex guarding the
 * load state.
 */
#include "foundation/ZTVendorLibrary.h"

#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"

bool ZTVendorLibrary::Load() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_tried) {
    // Set before the attempt, so a failure is remembered and later calls neither retry nor log
    // again.
    m_tried = true;
    m_module = LoadLibraryW((GetModuleFolder() + m_fileName).c_str());
    if (!m_module) WriteLog(L"LoadLibrary " + m_fileName + L" Fail:" + std::to_wstring(GetLastError()));
  }
  return m_module != nullptr;
}

bool ZTVendorLibrary::IsLoaded() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_module != nullptr;
}

FARPROC ZTVendorLibrary::FindExport(const char* exportName) {
  if (!Load()) return nullptr;
  return GetProcAddress(m_module, exportName);
}
