// A registry key: its handle, the root it was opened under and its path. Destruction closes the
// handle unless it is the root itself. Reports by result only.
#pragma once

#include <cstdint>

#include "viewer/core/StringStorage.h"
#include "windows.h"

class RegistryKey {
 public:
  // Unnamed and not open.
  RegistryKey();
  // Opens root\path, creating the missing keys when createIfMissing.
  RegistryKey(HKEY root, const wchar_t* path, bool createIfMissing = true, REGSAM access = KEY_ALL_ACCESS);
  // A key below an open one.
  RegistryKey(const RegistryKey* parent, const wchar_t* path, bool createIfMissing = true,
              REGSAM access = KEY_ALL_ACCESS);
  virtual ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool open(HKEY root, const wchar_t* path, bool createIfMissing = true, REGSAM access = KEY_ALL_ACCESS);
  void close();
  bool isOpened() const { return m_key != nullptr; }
  HKEY getHKEY() const { return m_key; }
  const wchar_t* getPath() const { return m_path.getString(); }

  bool getValueAsString(const wchar_t* name, StringStorage* out) const;
  bool getValueAsInt32(const wchar_t* name, int32_t* out) const;
  bool getValueAsBinary(const wchar_t* name, void* buffer, size_t* size) const;
  bool setValueAsString(const wchar_t* name, const wchar_t* value);
  bool setValueAsInt32(const wchar_t* name, int32_t value);
  bool setValueAsBinary(const wchar_t* name, const void* buffer, size_t size);
  bool deleteValue(const wchar_t* name);
  bool deleteSubKey(const wchar_t* name);

 private:
  HKEY m_key = nullptr;
  HKEY m_root = nullptr;
  StringStorage m_path;
};
