/*
 * Lists the plug-in DLLs of the user_extension folder as key:value items at the end of a peer
 * message. Files are listed and filtered by name before anything is appended, so a failed listing
 * or a folder without DLLs leaves the message untouched. The library is asked only for the
 * versions.
 */
#include "foundation/CZTQuorrel.h"

#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "vendor/Quorrel/Quorrel_api.h"

namespace {

constexpr int kVersionChars = 64;

// Needs at least one character before the extension: "A.DLL" passes, ".dll" alone does not.
bool IsDllName(const std::wstring& name) {
  if (name.size() < 5) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (wchar_t& c : tail) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  return tail == L".dll";
}

void AppendItem(std::wstring& text, const std::wstring& key, const std::wstring& value) {
  const std::wstring& separator = GetItemSeparator();
  if (!text.empty() && text.compare(text.size() - separator.size(), separator.size(), separator) != 0) {
    text += separator;
  }
  text += key + L":" + value;
}

}  // namespace

CZTQuorrel& CZTQuorrel::GetInstance() {
  static CZTQuorrel instance;
  return instance;
}

CZTQuorrel::CZTQuorrel() : m_library(L"Quorrel.dll") {}

bool CZTQuorrel::GetExtensionList(std::wstring& text) {
  std::vector<ZTFileRecord> files;
  if (!ListFolder(GetModuleFolder() + L"user_extension\\", false, files)) return false;
  // Points into files, which must stay unchanged while these pointers are in use.
  std::vector<const ZTFileRecord*> plugins;
  for (const ZTFileRecord& file : files) {
    if (IsDllName(file.name)) plugins.push_back(&file);
  }
  if (plugins.empty()) return false;
  auto version = m_library.Find<GetExtensionVersionFn>("GetExtensionVersion");
  AppendItem(text, L"ext_count", std::to_wstring(plugins.size()));
  for (size_t i = 0; i < plugins.size(); ++i) {
    const std::wstring index = std::to_wstring(i);
    wchar_t buffer[kVersionChars] = {0};
    // Without the library function the length is -1. Like 0 or anything from 64 up, it gives an
    // empty version, so the three items still appear for each index.
    const int length = version ? version(plugins[i]->path.c_str(), buffer, kVersionChars) : -1;
    AppendItem(text, L"ext_name_" + index, plugins[i]->name);
    AppendItem(text, L"ext_size_" + index, std::to_wstring(plugins[i]->size));
    AppendItem(text, L"ext_version_" + index, length > 0 && length < kVersionChars ? std::wstring(buffer) : L"");
  }
  return true;
}
