// Reading the program log that the IM tests write under the drive root's "imlog" folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/string_helpers.h"
#include "platform/base/utf.h"

// Every line of the day's files of a tag (empty: the main file, which has no tag).
inline std::string ReadLogText(const std::wstring& tag) {
  std::string all;
  const std::string folder = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/imlog";
  if (!std::filesystem::exists(folder)) return all;
  for (auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().stem().string();
    const size_t underscore = name.find('_');
    const std::string fileTag = underscore == std::string::npos ? "" : name.substr(underscore + 1);
    if (fileTag != WideToUtf8(tag)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    if (raw.size() < 2) continue;  // the byte-order mark comes first
    all += WideToUtf8(utf::WideFromUtf16Le(raw.data() + 2, (raw.size() - 2) & ~size_t(1), utf::Surrogates::kKeep));
  }
  return all;
}
