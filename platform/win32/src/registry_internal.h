// One registry hive in memory and its file form, a text file of escaped lines. Key paths are the names from the hive's
// root joined by backslashes, without a leading or trailing one; "" is the root.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "windows.h"

namespace win32 {

struct RegistryValue {
  std::wstring name;
  DWORD type = REG_NONE;
  std::string data;  // the bytes as the caller set them
};

struct RegistryKey {
  std::wstring path;  // as first created
  std::vector<RegistryValue> values;

  RegistryValue* FindValue(const std::wstring& name);
};

class RegistryHive {
 public:
  // False, with the reason, for text that is no hive file; the hive is then empty.
  bool Parse(const std::string& text, std::string& problem);
  std::string Serialize() const;

  RegistryKey* Find(const std::wstring& path);
  // Creates the key and its missing parents; true when the key itself is new.
  bool Create(const std::wstring& path);
  bool HasSubkeys(const std::wstring& path) const;
  // Names of the direct subkeys, in the order of their names without regard to case.
  std::vector<std::wstring> Subkeys(const std::wstring& path) const;
  bool Delete(const std::wstring& path);

 private:
  std::map<std::wstring, RegistryKey> keys_;  // by folded path; the root is not stored
};

// Splits a subkey path into its names. False for a path that begins with a backslash or has a
// name longer than 255 characters; doubled and trailing backslashes are dropped.
bool NormalizeKeyPath(const std::wstring& path, std::wstring& normalized);

}  // namespace win32
