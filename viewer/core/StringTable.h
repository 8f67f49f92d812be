// Texts of the program's string resources by id, loaded once and kept for the life of the process,
// so the returned pointer stays valid.
#pragma once

#include "windows.h"

class StringTable {
 public:
  static const wchar_t* getString(UINT id);
};
