// Holds a lock for the life of a scope.
#pragma once

#include "viewer/core/Lockable.h"

class AutoLock {
 public:
  explicit AutoLock(Lockable* lockable) : m_lockable(lockable) { m_lockable->lock(); }
  virtual ~AutoLock() { m_lockable->unlock(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lockable* m_lockable;
};
