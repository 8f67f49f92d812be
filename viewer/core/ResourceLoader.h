// The program's string resources, process-wide and locked.
#pragma once

#include "viewer/core/LocalMutex.h"
#include "viewer/core/StringStorage.h"
#include "windows.h"

class ResourceLoader {
 public:
  static ResourceLoader* getInstance();

  // out becomes "(Undef)" when the program has no string with this id.
  void loadString(UINT id, StringStorage* out);

 private:
  ResourceLoader();

  HINSTANCE m_instance;
  LocalMutex m_lock;
};
