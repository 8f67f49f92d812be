// FBS 1.0 files for the recording and playback tests: a builder of files as the format says they
// are, and a reader that splits a file into its blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/rfbkit/rfb_test_support.h"
#include "testing/support.h"

namespace rfbtest {

struct FbsBlock {
  std::vector<uint8_t> data;
  uint32_t time = 0;
};

inline std::vector<uint8_t> FbsBytes(const std::vector<FbsBlock>& blocks, const std::string& header = "FBS 001.000\n") {
  Bytes b;
  b.raw(header.data(), header.size());
  for (const FbsBlock& block : blocks) {
    b.u32(static_cast<uint32_t>(block.data.size())).raw(block.data);
    while (b.data.size() % 4 != 0) b.u8(0xEE);
    b.u32(block.time);
  }
  return b.data;
}

// The blocks of a file; false when the file is not made of whole blocks.
inline bool ParseFbs(const std::string& bytes, std::vector<FbsBlock>* blocks) {
  blocks->clear();
  if (bytes.compare(0, 12, "FBS 001.000\n") != 0) return false;
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
  };
  size_t at = 12;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return false;
    uint32_t length = u32(at);
    size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (bytes.size() - at - 8 < padded) return false;
    FbsBlock block;
    block.data.assign(bytes.begin() + static_cast<long>(at + 4), bytes.begin() + static_cast<long>(at + 4 + length));
    block.time = u32(at + 4 + padded);
    blocks->push_back(block);
    at += padded + 8;
  }
  return true;
}

// The 16 fixed bytes that begin every recording's first block.
inline std::vector<uint8_t> InitPrefix() {
  const char text[] = "RFB 003.008\n";
  Bytes b;
  b.raw(text, 12).u32(1);
  return b.data;
}

// A Windows path for a file in the test's drive root, and its native path.
inline std::wstring DrivePath(const std::string& name) {
  return L"C:\\" + std::wstring(name.begin(), name.end());
}
inline std::string NativePath(const std::string& name) {
  return std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/" + name;
}

}  // namespace rfbtest
