// The viewer's lock: a critical section, re-entrant for the thread that holds it.
#pragma once

#include "viewer/core/Lockable.h"
#include "windows.h"

class LocalMutex : public Lockable {
 public:
  LocalMutex();
  ~LocalMutex() override;
  LocalMutex(const LocalMutex&) = delete;
  LocalMutex& operator=(const LocalMutex&) = delete;

  void lock() override;
  void unlock() override;

 private:
  CRITICAL_SECTION m_section;
};
