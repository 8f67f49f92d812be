// A library of the vendor beside the program, loaded by file name from the program folder at
// its first use and kept for the life of the process. Its operations are looked up by export
// name on each call, so a library of another version that lacks one is simply skipped there.
//
// Safe from any thread.
#pragma once

#include <mutex>
#include <string>

#include "windows.h"

class ZTVendorLibrary {
 public:
  // fileName as on Windows ("VMTBase.dll").
  explicit ZTVendorLibrary(const wchar_t* fileName) : m_fileName(fileName) {}
  ZTVendorLibrary(const ZTVendorLibrary&) = delete;
  ZTVendorLibrary& operator=(const ZTVendorLibrary&) = delete;

  // Loads the library on the first call; false (logged once) when it cannot be loaded.
  bool Load();
  bool IsLoaded();

  // The export, or null when the library or the export is missing.
  template <typename Function>
  Function Find(const char* exportName) {
    return reinterpret_cast<Function>(FindExport(exportName));
  }

  const std::wstring& GetFileName() const { return m_fileName; }

 private:
  FARPROC FindExport(const char* exportName);

  std::wstring m_fileName;
  std::mutex m_lock;
  bool m_tried = false;
  HMODULE m_module = nullptr;
};
