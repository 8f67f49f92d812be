// One clickable range of a status line of the conversation display: what a click opens, or
// hands to the owner.
#pragma once

#include <cstdint>
#include <string>

struct ZTTransferNotice {
  static constexpr int kOpen = 0;
  static constexpr int kShowInFolder = 1;

  std::wstring target;      // an address or a local path
  std::wstring secondText;  // for example the file name
  int action = kOpen;       // kShowInFolder: the target is shown selected in its folder
  int32_t start = 0;        // the range's first character
  int32_t end = 0;          // one past its last
  int download = 0;         // 1: a click goes to the owner instead
};
