// Files and trees on drive C: of a test (the drive root is the test's temporary folder).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "foundation/string_helpers.h"
#include "testing/support.h"

namespace transfer_test {

// The native path of a Windows path on drive C:.
inline std::string Native(const std::wstring& windowsPath) {
  std::string path = WideToUtf8(windowsPath.substr(2));
  for (char& c : path)
    if (c == '\\') c = '/';
  return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + path;
}

// Bytes that differ from file to file and from position to position.
inline std::string Pattern(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

inline void MakeFile(const std::wstring& windowsPath, size_t size, uint32_t seed) {
  const std::string native = Native(windowsPath);
  std::filesystem::create_directories(std::filesystem::path(native).parent_path());
  testing_support::WriteFile(native, Pattern(size, seed));
}

inline void MakeFolder(const std::wstring& windowsPath) { std::filesystem::create_directories(Native(windowsPath)); }

// Every file and folder below root: relative name -> contents ("/" for a folder).
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return tree;
  for (auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    tree[name] = entry.is_directory() ? std::string("/") : testing_support::ReadFile(entry.path().string());
  }
  return tree;
}

}  // namespace transfer_test
