// Ini file bytes from outside: parsing never crashes, an unchanged document writes back byte for
// byte, and a value written into any parsable file reads back.
#include <cstdlib>
#include <string>
#include <vector>

#include "profile_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  win32::IniDocument doc;
  std::string problem;
  if (!doc.Parse(bytes, problem)) return 0;
  if (doc.Serialize() != bytes) std::abort();

  for (const std::wstring& section : doc.SectionNames()) {
    std::vector<std::wstring> keys, entries;
    doc.KeyNames(section, keys);
    doc.SectionEntries(section, entries);
    std::wstring value;
    for (const std::wstring& key : keys) {
      if (!doc.Value(section, key, value)) std::abort();
    }
  }
  doc.SetValue(L"Fuzz", L"key", L"value \x4e2d");
  win32::IniDocument again;
  if (!again.Parse(doc.Serialize(), problem)) std::abort();
  std::wstring value;
  if (!again.Value(L"fuzz", L"KEY", value)) std::abort();
  if (again.encoding() != win32::IniEncoding::kAnsi && value != L"value \x4e2d") std::abort();
  again.DeleteSection(L"Fuzz");
  if (again.Value(L"fuzz", L"key", value)) std::abort();
  return 0;
}
