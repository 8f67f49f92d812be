// Registry hive files from outside: parsing never crashes, and what parses writes back to text
// that parses to the same hive.
#include <cstdlib>
#include <string>

#include "registry_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  win32::RegistryHive hive;
  std::string problem;
  if (!hive.Parse(std::string(reinterpret_cast<const char*>(data), size), problem)) return 0;
  const std::string text = hive.Serialize();
  win32::RegistryHive again;
  if (!again.Parse(text, problem)) std::abort();
  if (again.Serialize() != text) std::abort();
  for (const std::wstring& name : again.Subkeys(L"")) {
    if (!again.Find(name)) std::abort();
  }
  return 0;
}
