// Finding programs and libraries by their Windows file names.
#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <vector>

#include "process_internal.h"

namespace win32 {
namespace {

// The size test comes first, so the offset of the tail cannot wrap below zero when the text is
// shorter than the suffix.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::towlower(text[text.size() - suffix.size() + i]) != std::towlower(suffix[i])) return false;
  }
  return true;
}

// A dot counts only in the last path part: in "C:\app.v2\tool" the dot sits before the last slash,
// so the name has no extension.
bool HasExtension(const std::wstring& name) {
  size_t slash = name.find_last_of(L"\\/");
  size_t dot = name.find_last_of(L'.');
  return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// stat follows links, so a link to a regular file passes. Programs also need execute permission;
// libraries do not.
bool Usable(const std::string& path, ModuleKind kind) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return kind == ModuleKind::kLibrary || access(path.c_str(), X_OK) == 0;
}

}  // namespace

// An unreadable link gives an empty string, as the error code is dropped.
std::string ProgramPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string ProgramFolder() { return std::filesystem::path(ProgramPath()).parent_path().string(); }

std::string FindModuleFile(const std::wstring& windowsName, ModuleKind kind) {
  if (windowsName.empty()) return "";
  const std::wstring windowsExt = kind == ModuleKind::kProgram ? L".exe" : L".dll";
  const std::string nativeExt = kind == ModuleKind::kProgram ? "" : ".so";
  // Candidates in order of preference: "tool.exe" as a program tries "tool" first, then "tool.exe"
  // itself.
  std::vector<std::string> names;
  if (EndsWithNoCase(windowsName, windowsExt)) {
    names.push_back(ToNativePath(windowsName.substr(0, windowsName.size() - windowsExt.size())) + nativeExt);
  } else if (!HasExtension(windowsName)) {
    names.push_back(ToNativePath(windowsName) + nativeExt);
  }
  names.push_back(ToNativePath(windowsName));

  const bool hasFolder = windowsName.find_first_of(L"\\/:") != std::wstring::npos;
  std::vector<std::string> folders;
  if (hasFolder) {
    folders.push_back("");
  } else {
    folders.push_back(ProgramFolder() + "/");
    folders.push_back("");  // the current folder
#ifdef AGENTDESK_WIN32_SYSTEM_DIR
    folders.push_back(AGENTDESK_WIN32_SYSTEM_DIR "/");  // the system's own programs (cmd, taskkill)
#endif
  }
  // Folders are the outer loop, so either spelling in the program's folder wins over the preferred
  // spelling in the current one.
  for (const auto& folder : folders) {
    for (const auto& name : names) {
      if (!Usable(folder + name, kind)) continue;
      std::error_code ec;
      std::string absolute = std::filesystem::absolute(folder + name, ec).string();
      // If no absolute form can be made, the path that passed the test is returned as it is.
      return ec ? folder + name : absolute;
    }
  }
  return "";
}

}  // namespace win32
