// One entry of a folder listing of an in-chat transfer.
#pragma once

#include <cstdint>
#include <string>

struct ZTTransferEntry {
  // The path below the listed folder; directories end with "\"; the folder itself is "".
  std::wstring relativeName;
  // The file's size; 0 for a directory and for the folder itself.
  uint64_t size = 0;
  // Where sending continues inside the file, from the receiver's list on resume.
  uint64_t resumePosition = 0;
  bool isFile = false;
  // Until a data message has carried the entry's name.
  bool namePending = true;
};
